/*
 * Presents one printer's measurement work: buttons that start chart measurement and colour checks,
 * a mark for an active schedule, and a sortable table of past tasks. The task lists come in
 * through setTaskLists; the history goes into history_, historyRows_ puts it in order for the
 * table, and a change of selection runs selectHistoryTbl, which decides what can be done with the
 * chosen task. Button states are worked out from the registry and the counts of running processes.
 * When the registry lacks a printer's data, a device procedure is started on context_.procs
 * instead of reading it here. Most methods test for a missing registry, printer id or apps
 * operator and then do nothing or take a default.
 */
#include "consolva_ui/cv_measurement_view.h"

#include "ac_apps_operator.h"
#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_user_interaction.h"
#include "consolva_ui/cv_companion_launch.h"
#include "consolva_ui/cv_history_export.h"
#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_schedule_sheet.h"
#include "consolva_ui/cv_task_detail.h"
#include "consolva_ui/cv_task_tables.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"
#include "ts_history_accessor.h"
#include "ts_run_outcome.h"
#include "tsm_task_summary.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::consolva {

using app::localizedString;

namespace {

// The circle spans 2 to 16 in an 18 by 18 pixmap, so the 1.5 wide pen stays inside the edge. Both
// hands start at its centre (9, 9), one going up and the other, shorter one to the right.
QPixmap schedulingPixmap() {
    // Drawn here: the console ships no picture for it.
    QPixmap pixmap(18, 18);
    // A new QPixmap has undefined contents, so it is cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.drawEllipse(QRectF(2, 2, 14, 14));
    p.drawLine(QPointF(9, 9), QPointF(9, 4.5));
    p.drawLine(QPointF(9, 9), QPointF(12.5, 9));
    return pixmap;
}

} // namespace

// The widgets are built first, then connected, and setMeasurementBtnState comes last because it
// touches the buttons, the explanation label and the table's selection model, which must all exist
// by then.
MeasurementViewController::MeasurementViewController(const ConsoleViewContext& context,
                                                     QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("MeasurementView"));
    auto* layout = new QVBoxLayout(this);
    auto button = [this](const char* name, const char* key) {
        auto* b = new QPushButton(widText(key), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    oChartMeasureBtn_ = button("oChartMeasureBtn", "WID681");
    oColorVerifyBtn_ = button("oColorVerifyBtn", "WID155");
    oColorVerifyBtn_->hide(); // the wizard takes chart measurements only
    oExecColorCheckBtn_ = button("oExecColorCheckBtn", "WID053");
    // The order of creation is not the order on screen: these three buttons go into the row below
    // the table, the others into the row above it.
    oMeasureDataBtn_ = button("oMeasureDataBtn", "WID159");
    oRegTaskBtn_ = button("oRegTaskBtn", "WID158");
    oDetailBtn_ = button("oDetailBtn", "WID419");

    auto* actions = new QHBoxLayout;
    actions->addWidget(oChartMeasureBtn_);
    actions->addWidget(oColorVerifyBtn_);
    actions->addWidget(oExecColorCheckBtn_);
    oSchedulingImageView_ = new QLabel(this);
    oSchedulingImageView_->setObjectName(QStringLiteral("oSchedulingImageView"));
    oSchedulingImageView_->setPixmap(schedulingPixmap());
    oSchedulingImageView_->hide();
    actions->addWidget(oSchedulingImageView_);
    actions->addStretch();
    layout->addLayout(actions);
    oMeasureExpLabel_ = new QLabel(this);
    oMeasureExpLabel_->setObjectName(QStringLiteral("oMeasureExpLabel"));
    oMeasureExpLabel_->setWordWrap(true);
    layout->addWidget(oMeasureExpLabel_);

    oTaskHistoryLabel_ = new QLabel(widText("WID336"), this);
    oTaskHistoryLabel_->setObjectName(QStringLiteral("oTaskHistoryLabel"));
    layout->addWidget(oTaskHistoryLabel_);
    history_ = new HistoryTableModel(this);
    historyRows_ = new RowSortProxy(history_, this);
    oHistoryTableView_ = new QTableView(this);
    oHistoryTableView_->setObjectName(QStringLiteral("oHistoryTableView"));
    // A table view gets a new selection model whenever its model is set, so the rows must be in
    // place before selectionModel() is connected further down.
    setUpListTable(oHistoryTableView_, historyRows_);
    // Several rows may be selected for the CSV export. Details and measured data need exactly one,
    // which selectHistoryTbl checks.
    oHistoryTableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(oHistoryTableView_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(oMeasureDataBtn_);
    bottom->addStretch();
    bottom->addWidget(oRegTaskBtn_);
    bottom->addWidget(oDetailBtn_);
    layout->addLayout(bottom);

    connect(oChartMeasureBtn_, &QPushButton::clicked, this, [this] { selectExecMode(true); });
    connect(oColorVerifyBtn_, &QPushButton::clicked, this, [this] { selectExecMode(false); });
    connect(oExecColorCheckBtn_, &QPushButton::clicked, this,
            &MeasurementViewController::executeColorCheck);
    connect(oRegTaskBtn_, &QPushButton::clicked, this, &MeasurementViewController::showFavorite);
    connect(oMeasureDataBtn_, &QPushButton::clicked, this,
            &MeasurementViewController::showMeasureData);
    connect(oDetailBtn_, &QPushButton::clicked, this, &MeasurementViewController::showDetailTask);
    connect(oHistoryTableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MeasurementViewController::selectHistoryTbl);
    connect(oHistoryTableView_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                // The header can report a column the model does not have, such as -1 when the sort
                // indicator is cleared; that leaves the rows as they are.
                if (column >= 0 && column < history_->columnCount()) {
                    sortHistory(column, order);
                }
            });
    if (context_.apps) {
        connect(context_.apps, &app::AppsOperator::changeMeasureResource, this,
                &MeasurementViewController::changeResourceForProcessApp);
    }
    // A stored or removed task reaches this view's lists through the view
    // switcher, which alone decides which printers have lists.
    setTabOrder(oColorVerifyBtn_, oChartMeasureBtn_);
    setTabOrder(oChartMeasureBtn_, oExecColorCheckBtn_);
    setTabOrder(oExecColorCheckBtn_, oHistoryTableView_);
    setTabOrder(oHistoryTableView_, oMeasureDataBtn_);
    setTabOrder(oMeasureDataBtn_, oRegTaskBtn_);
    setTabOrder(oRegTaskBtn_, oDetailBtn_);
    setMeasurementBtnState();
}

MeasurementViewController::~MeasurementViewController() = default;

// showFavorite and showDetailTask both set this, so it refers to whichever panel was opened last.
TaskDetailViewController* MeasurementViewController::taskDetail() const {
    return taskDetail_;
}

void MeasurementViewController::setTaskLists(const std::optional<QList<QVariantMap>>& favorites,
                                             const std::optional<QList<QVariantMap>>& history) {
    // A missing list empties its side; both missing change nothing else.
    favoriteList_ = favorites.value_or(QList<QVariantMap>());
    history_->setRows(history.value_or(QList<QVariantMap>()));
}

void MeasurementViewController::reloadDatas() {
    // Moving the indicator would emit sortIndicatorChanged and so call sortHistory at once, before
    // the rows are back in the store's order. The signals stay blocked until the indicator is set,
    // and the sort is then done once, by hand, below.
    oHistoryTableView_->horizontalHeader()->blockSignals(true);
    oHistoryTableView_->horizontalHeader()->setSortIndicator(HistoryTableModel::kStartingTimeColumn,
                                                             Qt::AscendingOrder);
    oHistoryTableView_->horizontalHeader()->blockSignals(false);
    // From the store's order, not from the one last shown: runs started
    // together keep the store's order.
    historyRows_->sort(-1);
    sortHistory(HistoryTableModel::kStartingTimeColumn, Qt::AscendingOrder);
}

void MeasurementViewController::sortHistory(int column, Qt::SortOrder order) {
    const QString id = context_.printerId();
    // The model is told which paper the printer has loaded, or -1 when there is no registry or no
    // printer to ask.
    history_->setLoadedPaperType(
        context_.registry && !id.isEmpty() ? context_.registry->PrinterLoadedMediaTypeEx(id) : -1);
    // A new order starts without a selection: the rows selected before may
    // now lie anywhere.
    oHistoryTableView_->clearSelection();
    historyRows_->sort(column, order);
    // clearSelection reports a change only if something was selected, so the buttons and texts are
    // refreshed here in either case.
    selectHistoryTbl();
}

// With no row or several rows selected, both buttons go off and the explanation and tooltip are
// emptied. Only a single row can supply a failure text.
void MeasurementViewController::selectHistoryTbl() {
    const bool one = tableSelectedRowCount() == 1;
    oDetailBtn_->setEnabled(one);
    oMeasureDataBtn_->setEnabled(measureDataBtnState());
    // A failed run says why beside the table; the same words tell why its
    // measured data cannot be had.
    const QString failure = one ? tasksummary::failureText(selectedTask()) : QString();
    oMeasureExpLabel_->setText(failure);
    oMeasureDataBtn_->setToolTip(failure);
}

QVariantMap MeasurementViewController::selectedTask() const {
    const QModelIndexList rows = oHistoryTableView_->selectionModel()->selectedRows();
    // The selection counts rows as the table shows them, so the task is read through the sorting
    // proxy and not from history_, whose order can differ.
    return rows.size() == 1 ? historyRows_->rowAt(rows.front().row()) : QVariantMap();
}

// Follows the current index, not the selection as selectedTask does. The row is -1 when the table
// has no current index, and callers take an empty map to mean that there is no task.
QVariantMap MeasurementViewController::currentTask() const {
    return historyRows_->rowAt(oHistoryTableView_->currentIndex().row());
}

// Gives the tasks in the order shown, so a row number taken from the table is also an index into
// this list; saveCsvdata relies on that.
QList<QVariantMap> MeasurementViewController::historyList() const {
    return historyRows_->rowsShown();
}

int MeasurementViewController::HistoryAllCount() const {
    return history_->rowCount();
}

bool MeasurementViewController::measureDataBtnState() const {
    if (tableSelectedRowCount() != 1) {
        return false;
    }
    const QVariantMap task = selectedTask();
    // A task that carries no result counts as 0 in this comparison.
    return task.value(QStringLiteral("kT_TestResult"), 0).toInt() == taskstore::kTestDone;
}

int MeasurementViewController::tableSelectedRowCount() const {
    return int(oHistoryTableView_->selectionModel()->selectedRows().size());
}

// Refreshes the view in one of two ways: straight from the registry, or through a device procedure
// started in the background. Without a printer or a registry it does nothing.
void MeasurementViewController::printerBasicInfoFromPrinter(bool useCache) {
    const QString id = context_.printerId();
    if (id.isEmpty() || !context_.registry) {
        return;
    }
    // Both parts must be there: the buttons depend on the basic information and the icon on the
    // schedule. If either is empty, the device is asked even though the cache is allowed.
    if (useCache && !context_.registry->PrinterBasicInformation(id).isEmpty() &&
        !context_.registry->PrinterCalibrationSchedule(id).isEmpty()) {
        setColorMeasurementMainBtnState();
        setMeasurementBtnState();
        setSchedulingIcon();
        setApplicationTitle();
        setBtnStateOnDisablePrinter();
        return;
    }
    // No data means that no procedure is started.
    if (auto data = deviceProcData(context_, this, useCache)) {
        context_.procs->start(DVKThreadProcs::Procedure::ChangeViewToMeasurement, std::move(data));
    }
}

// Switches the action buttons off and then turns on only what the printer allows. A known printer
// gives the task button; one whose basic information has kPM_PbUnitKey set also gives the
// measurement buttons. If a calibration process is already running for that printer, the chart
// button is on while the colour check stays off.
void MeasurementViewController::setMeasurementBtnState() {
    for (QPushButton* b :
         {oChartMeasureBtn_, oColorVerifyBtn_, oExecColorCheckBtn_, oRegTaskBtn_}) {
        b->setEnabled(false);
    }
    selectHistoryTbl();
    const QString id = context_.printerId();
    if (!id.isEmpty() && context_.registry) {
        oRegTaskBtn_->setEnabled(true);
        const QVariantMap basic = context_.registry->PrinterBasicInformation(id);
        if (!basic.isEmpty() && basic.value(kPM_PbUnitKey).toBool()) {
            oChartMeasureBtn_->setEnabled(true);
            oColorVerifyBtn_->setEnabled(true);
            // Without an apps operator no process can be looked up, so the check is offered.
            oExecColorCheckBtn_->setEnabled(
                !context_.apps || !context_.apps->isExistProcess(id, app::kProcessTypeCalibration));
        }
    }
    // The printer menu, which selectExecMode turns off, comes back only when no wizard and no
    // calibration process is counted. While one is running, the menu is left as it is.
    if (!context_.apps || (context_.apps->ProcessCount(app::kProcessTypeWizard) == 0 &&
                           context_.apps->ProcessCount(app::kProcessTypeCalibration) == 0)) {
        context_.printerMenu(true);
    }
    if (delegate_) {
        delegate_->setPrinterListUpdateBtnState();
    }
}

void MeasurementViewController::refreshFromRegistry() {
    setMeasurementBtnState();
    setSchedulingIcon();
}

void MeasurementViewController::changeResourceForProcessApp() {
    setMeasurementBtnState();
}

// Holds only until the next setMeasurementBtnState, which works the button's state out again.
void MeasurementViewController::setColorCheckBtnDisable() {
    oExecColorCheckBtn_->setEnabled(false);
}

// Starts the wizard for the chosen printer. The checks all come before the first change to menus
// or buttons, so a refused start leaves the view as it was. A missing program, registry or printer
// ends it silently; the limits and the connection type give a message.
void MeasurementViewController::selectExecMode(bool chartMeasurement) {
    const QString program = wizardExecutablePath(context_.contentsFolder());
    if (!QFileInfo(program).isFile() || !context_.registry) {
        return;
    }
    const app::ExternalParamManager params(context_.app);
    const int wizards = context_.apps ? context_.apps->ProcessCount(app::kProcessTypeWizard) : 0;
    const int runners =
        context_.apps ? context_.apps->ProcessCount(app::kProcessTypeCalibration) : 0;
    // Counts the wizards already running: with a limit of 2, a third start is refused.
    if (wizards >= params.taskWizardMaxLaunch()) {
        app::ErrorMessageDialog::displayErrorMessage(
            formattedText("WID420", params.taskWizardMaxLaunch()), app::kDialogInformational);
        return;
    }
    // This second limit covers wizards and calibration processes together: with a limit of 4, one
    // wizard and three calibrations leave no room, even if the wizard limit would allow another.
    if (wizards + runners >= params.taskProcessMaxLaunch()) {
        app::ErrorMessageDialog::displayErrorMessage(
            formattedText("WID605", params.taskProcessMaxLaunch()), app::kDialogInformational);
        return;
    }
    const QString id = context_.printerId();
    if (id.isEmpty()) {
        return;
    }
    const QString location =
        context_.registry->PrinterBasicInformation(id).value(kPM_PbLocationkey).toString();
    // Only printers with this connection type go on to the wizard. The result of synchronize()
    // merely picks the message; the start is given up either way and the user has to try again.
    if (context_.registry->connectionType(id) != QLatin1String(kPM_ConTypeNameSystem)) {
        app::ErrorMessageDialog::displayErrorMessage(
            widText(context_.registry->synchronize() ? "WID770" : "WID771"),
            app::kDialogInformational);
        return;
    }
    context_.printerMenu(false);
    if (delegate_) {
        delegate_->setPrinterListUpdateBtnState();
    }
    // Switched off before the launch, so a second click cannot start another wizard meanwhile. The
    // next setMeasurementBtnState works them out afresh.
    oChartMeasureBtn_->setEnabled(false);
    oColorVerifyBtn_->setEnabled(false);
    launchCompanion(program, wizardArguments(id, location, chartMeasurement), context_.apps);
    app::deactivateApplication();
}

void MeasurementViewController::executeColorCheck() {
    // The callback turns off the calibration button of the management view, if there is one,
    // together with the colour check here, so that the two views agree.
    startRunner(context_, delegate_, QStringLiteral("col"), [this] {
        if (managementObj_) {
            managementObj_->setCalibrationBtnDisable();
        }
        oExecColorCheckBtn_->setEnabled(false);
    });
}

// Only starts the device procedure, with cached data allowed, and opens nothing itself. The panel
// is shown by showSchedulePanel, which takes the schedule from the registry.
void MeasurementViewController::setSchedule() {
    if (context_.printerId().isEmpty()) {
        return;
    }
    if (auto data = deviceProcData(context_, this, true)) {
        context_.procs->start(DVKThreadProcs::Procedure::ShowSchedule, std::move(data));
    }
}

void MeasurementViewController::showSchedulePanel() {
    // Created on first use and then kept; later calls fill the same panel with the current
    // printer's schedule.
    if (!scheObj_) {
        scheObj_ = new ScheduleViewController(context_, sheetParent());
    }
    if (!context_.registry) {
        return;
    }
    const QVariantMap schedule =
        context_.registry->PrinterCalibrationSchedule(context_.printerId());
    // This has to come before the menus are turned off, or they would be off with no panel on
    // screen.
    if (schedule.isEmpty()) {
        return;
    }
    scheObj_->setdelegate(this);
    context_.allMenus(false);
    scheObj_->setViewItems(schedule);
    scheObj_->showPanel(mainWindow_);
}

void MeasurementViewController::printerConnectionErrorAlert() {
    app::ErrorMessageDialog::displayErrorMessage(widText("WID133"), app::kDialogCritical);
}

void MeasurementViewController::sceheduleSetError() {
    app::ErrorMessageDialog::displayErrorMessage(widText("WID135"), app::kDialogCritical);
}

void MeasurementViewController::setSchedulingIcon() {
    const QVariantMap schedule =
        context_.registry ? context_.registry->PrinterCalibrationSchedule(context_.printerId())
                          : QVariantMap();
    // The mark shows for a schedule whose timing is anything but 1. A schedule without a timing
    // entry reads as 0 and so shows it as well.
    oSchedulingImageView_->setVisible(!schedule.isEmpty() &&
                                      schedule.value(kPM_CcshTimingKey).toInt() != 1);
    // The management view shows the same schedule in words; a schedule just
    // written reads there at once.
    if (managementObj_) {
        managementObj_->updateScheduleInfo();
    }
}

void MeasurementViewController::showFavorite() {
    auto* detail = new TaskDetailViewController(context_, sheetParent());
    taskDetail_ = detail;
    detail->setBaseWindow(mainWindow_);
    detail->showFavoriteDetailPanel(favoriteList_, context_.history);
}

void MeasurementViewController::showMeasureData() {
    const QVariantMap task = currentTask();
    if (tableSelectedRowCount() != 1 || task.isEmpty()) {
        return;
    }
    // The panel is a local object and is gone as soon as showMeasureData returns.
    MeasureDataPanel panel(mainWindow_);
    panel.showMeasureData(task, context_.history);
}

void MeasurementViewController::saveCsvdata(bool all) {
    QList<int> rows;
    for (const QModelIndex& index : oHistoryTableView_->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    // The selection model lists rows in no promised order, so rows picked as 4, 1, 3 are passed on
    // as 1, 3, 4, the order of the table.
    std::sort(rows.begin(), rows.end());
    saveCsvData(historyList(), rows, all);
}

// Opens the task of the current row, with no test of how many rows are selected; selectHistoryTbl
// enables the button for a single row only.
void MeasurementViewController::showDetailTask() {
    const QVariantMap task = currentTask();
    if (task.isEmpty()) {
        return;
    }
    auto* detail = new TaskDetailViewController(context_, sheetParent());
    taskDetail_ = detail;
    detail->setBaseWindow(mainWindow_);
    detail->showHistoryDetailPanel(task, context_.history);
}

} // namespace orv::consolva
