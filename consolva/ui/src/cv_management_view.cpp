/*
 * Builds and drives a printer's calibration page: the loaded medium with its guidance, the
 * calibration schedule, a filterable table of calibration records and the buttons that act on
 * them. The registry is the source of the records, and requests to the device go through
 * startProcedure. Every rebuild passes through makeCalibrationPaperList, which fills the model and
 * then calls reloadcalibrationHistoryTableView to refresh the labels, names and sort order. Button
 * states are worked out separately in setCalibrationBtnState, so a change of printer or of running
 * processes needs that call as well as a list rebuild. Table row numbers are proxy rows, not model
 * rows.
 */
#include "consolva_ui/cv_management_view.h"

#include "ac_apps_operator.h"
#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_user_interaction.h"
#include "consolva_ui/cv_calibration_detail_sheet.h"
#include "consolva_ui/cv_calibration_table.h"
#include "consolva_ui/cv_companion_launch.h"
#include "consolva_ui/cv_measurement_view.h"
#include "consolva_ui/cv_menu_tables.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_dvk_mediator.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>
#include <utility>

namespace orv::consolva {

using app::localizedString;

namespace {

// In these two list states the run, schedule and update buttons stay off and the printer menu is
// not switched on. Both tests in setCalibrationBtnState use this one function so that they agree.
bool listStateBlocksDevice(int state) {
    return state == kListStateOtherDevice || state == kListStateNotIPv6Address;
}

} // namespace

// The decision goes in three steps: no outline item gives empty text, no loaded medium gives a
// sentence chosen by the list state, and otherwise the paper status chooses it. With a medium
// loaded, an outdated target puts a notice in front: status 2 then gives WID646, a blank line and
// WID655.
QString calibrationGuidanceText(const std::optional<QVariantMap>& item, int listState) {
    if (!item) {
        return {};
    }
    // A missing name converts to an empty string, so it is treated the same as no medium loaded.
    const QString loaded = item->value(kPM_LoadMediaNameKey).toString();
    if (loaded.isEmpty()) {
        switch (listState) {
        case 5:
            return widText("WID780");
        case 4:
            return widText("WID772");
        case 0:
            return widText("WID648");
        default:
            return widText("WID057");
        }
    }
    // The key must be present and false for the notice to appear. A missing key converts to false
    // as well, so without the contains test an item lacking it would be reported as outdated.
    const bool targetOutdated = item->contains(kPM_LoadMediaIsTargetLatestKey) &&
                                !item->value(kPM_LoadMediaIsTargetLatestKey).toBool();
    QString out = targetOutdated ? widText("WID646") + QStringLiteral("\n\n") : QString();
    const QString common = item->value(kPM_LoadMediaCommonNameKey).toString();
    // The shared-calibration sentences name the medium; without its name
    // they are left out.
    const auto sharing = [&](const char* key) {
        // When the sentence is dropped, the notice stands alone, and trimming removes the blank
        // line that was meant to separate the two.
        return common.isEmpty() ? out.trimmed() : out + formattedText(key, common);
    };
    // A missing status converts to 0 here and so gives WID650.
    switch (item->value(kPM_LoadMediaPaperStatusKey).toInt()) {
    case 0:
    case 1:
        return out + widText("WID650");
    case 2:
        return out + widText("WID655");
    case 3:
        return out + widText("WID654");
    case 4:
    case 5:
        return out + widText("WID649");
    case 6:
        return sharing("WID652");
    case 7:
        return sharing("WID651");
    case 9:
        return sharing("WID653");
    case 8:
        // For this status the notice takes the place of the sentence instead of preceding it.
        return targetOutdated ? out : out + widText("WID656");
    case 10:
        return out + widText("WID418");
    // A status not listed above adds no sentence, so the text is the notice or nothing.
    default:
        return out;
    }
}

// Widgets are created from top to bottom with this view or one of its children as parent, so Qt
// deletes them with it. The signals are connected last, once every widget they use exists. No list
// is loaded here: the table stays empty until one of the refresh methods runs.
ManagementViewController::ManagementViewController(const ConsoleViewContext& context,
                                                   QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("ManagementView"));
    auto* layout = new QVBoxLayout(this);

    auto* media = new QGridLayout;
    media->addWidget(new QLabel(widText("WID093"), this), 0, 0);
    oMediaNameTxtField_ = new QLineEdit(this);
    oMediaNameTxtField_->setObjectName(QStringLiteral("oMediaNameTxtField"));
    oMediaNameTxtField_->setReadOnly(true);
    media->addWidget(oMediaNameTxtField_, 0, 1);
    calibrationStateLabel_ = new QLabel(widText("WID413"), this);
    media->addWidget(calibrationStateLabel_, 1, 0);
    oCalibrationGuidanceLevel_ = new QProgressBar(this);
    oCalibrationGuidanceLevel_->setObjectName(QStringLiteral("oCalibrationGuidanceLevel"));
    // The range matches the 0 to 100 that updateLoadMediaInfo clamps the level to.
    oCalibrationGuidanceLevel_->setRange(0, 100);
    oCalibrationGuidanceLevel_->setFormat(QStringLiteral("%p %"));
    media->addWidget(oCalibrationGuidanceLevel_, 1, 1);
    oCalibrationGuidTextView_ = new QPlainTextEdit(this);
    oCalibrationGuidTextView_->setObjectName(QStringLiteral("oCalibrationGuidTextView"));
    oCalibrationGuidTextView_->setReadOnly(true);
    oCalibrationGuidTextView_->setMaximumHeight(90);
    media->addWidget(oCalibrationGuidTextView_, 2, 0, 1, 2);
    layout->addLayout(media);

    auto* actions = new QHBoxLayout;
    oExecCalibrationBtn_ = new QPushButton(widText("WID085"), this);
    oExecCalibrationBtn_->setObjectName(QStringLiteral("oExecCalibrationBtn"));
    oSetScheduleBtn_ = new QPushButton(widText("WID116"), this);
    oSetScheduleBtn_->setObjectName(QStringLiteral("oSetScheduleBtn"));
    actions->addWidget(oExecCalibrationBtn_);
    actions->addWidget(oSetScheduleBtn_);
    actions->addStretch();
    layout->addLayout(actions);

    scheduleRow_ = new QWidget(this);
    auto* scheduleTitles = new QHBoxLayout(scheduleRow_);
    scheduleTitles->setContentsMargins(0, 0, 0, 0);
    // Each tuple carries the address of a member pointer, and the loop stores the new value label
    // through it. That is how updateScheduleInfo later reaches the three labels. The value label
    // takes the title's object name plus "Value", for example oPatchSizeLabelValue.
    for (const auto& [name, key, value] :
         {std::tuple{"oScheduleDateLabel", "WID097", &scheduleDate_},
          std::tuple{"oAutoCalibrationLabel", "WID076", &autoCalibration_},
          std::tuple{"oPatchSizeLabel", "WID130", &patchSize_}}) {
        QString title = widText(key);
        if (!title.endsWith(QLatin1Char(':'))) {
            title += QLatin1Char(':'); // each title is followed by its value
        }
        auto* label = new QLabel(title, scheduleRow_);
        label->setObjectName(QString::fromLatin1(name));
        *value = new QLabel(scheduleRow_);
        (*value)->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
        scheduleTitles->addWidget(label);
        scheduleTitles->addWidget(*value);
        scheduleTitles->addSpacing(12);
    }
    scheduleTitles->addStretch();
    // Stays hidden until updateScheduleInfo finds a timing text for the printer.
    scheduleRow_->hide();
    layout->addWidget(scheduleRow_);

    auto* listBar = new QHBoxLayout;
    oPaperListFilterPopup_ = new QComboBox(this);
    oPaperListFilterPopup_->setObjectName(QStringLiteral("oPaperListFilterPopup"));
    makeMenu(oPaperListFilterPopup_, PAPERLIST_FILTER_MENU);
    oUpdateBtn_ = new QPushButton(widText("WID088"), this);
    oUpdateBtn_->setObjectName(QStringLiteral("oUpdateBtn"));
    listBar->addWidget(oPaperListFilterPopup_);
    listBar->addStretch();
    listBar->addWidget(oUpdateBtn_);
    layout->addLayout(listBar);

    model_ = new CalibrationTableModel(this);
    // The proxy stands between model and table, so sorting leaves the model's rows in the order
    // they were set. A row number taken from the table must be looked up in the proxy; used on the
    // model it could name another medium.
    proxy_ = new RowSortProxy(model_, this);
    oCalibrationTblView_ = new QTableView(this);
    oCalibrationTblView_->setObjectName(QStringLiteral("oCalibrationTblView"));
    setUpListTable(oCalibrationTblView_, proxy_);
    oCalibrationTblView_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(oCalibrationTblView_, 1);

    auto* detailBar = new QHBoxLayout;
    oCalibrationDetailBtn_ = new QPushButton(widText("WID406"), this);
    oCalibrationDetailBtn_->setObjectName(QStringLiteral("oCalibrationDetailBtn"));
    // makeCalibrationPaperList enables it once the list has rows.
    oCalibrationDetailBtn_->setEnabled(false);
    detailBar->addStretch();
    detailBar->addWidget(oCalibrationDetailBtn_);
    layout->addLayout(detailBar);

    connect(oExecCalibrationBtn_, &QPushButton::clicked, this,
            &ManagementViewController::executeCalibration);
    connect(oUpdateBtn_, &QPushButton::clicked, this, &ManagementViewController::update);
    connect(oCalibrationDetailBtn_, &QPushButton::clicked, this,
            &ManagementViewController::calibrationHistoryDetail);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, which is why
    // selectPaperListIndex rebuilds the list itself.
    connect(oPaperListFilterPopup_, &QComboBox::activated, this,
            &ManagementViewController::changePaperListFilter);
    // The measurement view is looked up at click time, so it may be set after construction;
    // without one the click does nothing.
    connect(oSetScheduleBtn_, &QPushButton::clicked, this, [this] {
        if (measurementObj_) {
            measurementObj_->setSchedule();
        }
    });
    // A header click goes through sortRows rather than straight to the proxy, so that the selected
    // medium stays selected.
    connect(oCalibrationTblView_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) {
                if (column >= 0 && column < model_->columnCount()) {
                    sortRows(column);
                }
            });
    if (context_.apps) {
        connect(context_.apps, &app::AppsOperator::changeManagerResource, this,
                &ManagementViewController::changeResourceForProcessApp);
    }
    // Each call places its second widget right after its first, so the chain has to be built in
    // this order.
    setTabOrder(oExecCalibrationBtn_, oPaperListFilterPopup_);
    setTabOrder(oPaperListFilterPopup_, oUpdateBtn_);
    setTabOrder(oUpdateBtn_, oCalibrationTblView_);
    setTabOrder(oCalibrationTblView_, oCalibrationDetailBtn_);
    setTabOrder(oCalibrationDetailBtn_, oSetScheduleBtn_);
}

ManagementViewController::~ManagementViewController() = default;

// The callback turns off both ways of starting a measurement from this page. The run button comes
// back through setCalibrationBtnState, once no calibration process is found for the printer.
void ManagementViewController::executeCalibration() {
    startRunner(context_, delegate_, QStringLiteral("cal"), [this] {
        oExecCalibrationBtn_->setEnabled(false);
        if (measurementObj_) {
            measurementObj_->setColorCheckBtnDisable();
        }
    });
}

// Without data from deviceProcData nothing starts and the cancel flag is left alone. The data is
// moved into the procedure, so it must not be used here afterwards.
void ManagementViewController::startProcedure(DVKThreadProcs::Procedure procedure,
                                              bool showProgress) {
    if (auto data = deviceProcData(context_, this, showProgress)) {
        // Kept as the start-up read expects it: only that read looks at the
        // flag, and every walk clears it before it begins.
        context_.procs->setProcCancelFlag(true);
        context_.procs->start(procedure, std::move(data));
    }
}

void ManagementViewController::update() {
    startProcedure(DVKThreadProcs::Procedure::UpdateCalibrationHistory, true);
}

// With useStored true the page is filled from the registry, provided the basic information is
// there and the calibration information is marked as fetched. Otherwise a device procedure starts.
// The same argument is passed on as showProgress, so a forced read (false) asks for no progress
// display, while a read that replaces missing stored data asks for one.
void ManagementViewController::colorCheckInfoFromPrinter(bool useStored) {
    const QString id = context_.printerId();
    if (id.isEmpty() || !context_.registry) {
        return;
    }
    if (useStored && !context_.registry->PrinterBasicInformation(id).isEmpty() &&
        context_.registry->PrinterAllCalibrationInfoGetted(id)) {
        makeCalibrationPaperList(true);
        setColorMeasurementMainBtnState();
        setCalibrationBtnState();
        setApplicationTitle();
        setBtnStateOnDisablePrinter();
        return;
    }
    startProcedure(DVKThreadProcs::Procedure::SelectPrinterDidChange, useStored);
}

// Repeats the test of colorCheckInfoFromPrinter before calling it, because that method would start
// a device procedure if the stored data were incomplete. When the test fails, the list and the
// buttons are rebuilt from whatever the registry holds; with no printer that means an empty table
// and disabled buttons.
void ManagementViewController::refreshFromRegistry() {
    const QString id = context_.printerId();
    if (!id.isEmpty() && context_.registry &&
        !context_.registry->PrinterBasicInformation(id).isEmpty() &&
        context_.registry->PrinterAllCalibrationInfoGetted(id)) {
        colorCheckInfoFromPrinter(true); // from the stored data: no device read
        return;
    }
    makeCalibrationPaperList(true);
    setCalibrationBtnState();
}

void ManagementViewController::changePaperListFilter() {
    makeCalibrationPaperList(true);
}

// The argument is ignored, so passing true or false has the same effect. The registry first makes
// the filtered list for the chosen menu entry and then hands it back; without a printer or
// registry the table is emptied.
void ManagementViewController::makeCalibrationPaperList(bool) {
    const QString id = context_.printerId();
    QList<QVariantMap> rows;
    if (!id.isEmpty() && context_.registry) {
        // An empty selection has index -1 and becomes filter 0; an index above 2 becomes 2.
        context_.registry->makeFilterdCalibrationInformations(
            id, std::clamp(oPaperListFilterPopup_->currentIndex(), 0, 2));
        // value_or returns the list by value, so the loop keeps its own list alive while it runs,
        // and a missing result is simply no rows.
        for (const QVariant& row :
             context_.registry->FilteredCalibrationInformations(id).value_or(QVariantList())) {
            rows << row.toMap();
        }
    }
    // The rows must be in the model before the reload below, which collects the common media names
    // from them.
    model_->setRows(rows);
    oCalibrationDetailBtn_->setEnabled(!rows.isEmpty());
    reloadcalibrationHistoryTableView();
    // Done after the reload has sorted the table, so this overrides the selection the sorts
    // restored and starts at the top row.
    if (!rows.isEmpty()) {
        oCalibrationTblView_->selectRow(0);
    }
    oCalibrationTblView_->scrollToTop();
}

// Refreshes everything that depends on the current rows without fetching them again. The loaded
// medium type is -1 when there is no printer or registry.
void ManagementViewController::reloadcalibrationHistoryTableView() {
    updateLoadMediaInfo();
    updateScheduleInfo();
    const QString id = context_.printerId();
    model_->setLoadedMediaType(
        context_.registry && !id.isEmpty() ? context_.registry->PrinterLoadedMediaTypeEx(id) : -1);
    // Named as the detail sheet names it, also when the common medium is
    // filtered out of the table.
    QHash<int, QString> common;
    // Each common type is looked up once: rows with types 3, 3 and 5 cause two lookups. A type
    // without a name is stored as an empty string.
    for (const QVariantMap& row : model_->rows()) {
        const int type = row.value(kPM_CiCommonMediaTypeKey).toInt();
        if (context_.registry && !common.contains(type)) {
            common.insert(
                type,
                context_.registry->calibrationMediaNameWithTypeEx(type, id).value_or(QString()));
        }
    }
    model_->setCommonMediaNames(common);
    // By name, then the loaded medium's row first (the registry flags it 0,
    // the others 1; each sort keeps the order of equal rows), starting from
    // the registry's order.
    proxy_->sort(-1);
    // The later sort decides and the earlier one settles ties. Rows B (flag 0), C (1) and A (1)
    // become A, B, C by name and then B, A, C by flag. Swapping the two calls would lose the
    // loaded medium's place at the top.
    sortRows(CalibrationTableModel::kPaperKindColumn);
    sortRows(CalibrationTableModel::kLoadPaperColumn);
}

// The selected medium is remembered by name, because its row number may belong to another medium
// after the sort. The order is fixed to ascending, so a second click on the same header does not
// reverse it.
void ManagementViewController::sortRows(int column) {
    const QString selectedName = selectedRow().value(kPM_CiPaperKindKey).toString();
    proxy_->sort(column, Qt::AscendingOrder);
    selectPaperListWithName(selectedName);
}

QVariantMap ManagementViewController::selectedRow() const {
    return proxy_->rowAt(oCalibrationTblView_->currentIndex().row());
}

QVariantList ManagementViewController::paperList() const {
    QVariantList rows;
    for (const QVariantMap& row : proxy_->rowsShown()) {
        rows << row;
    }
    return rows;
}

// The first row with the name wins if several share it, and an unknown name falls back to row 0.
// In an empty table nothing is selected.
void ManagementViewController::selectPaperListWithName(const QString& paperKind) {
    int target = 0;
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        if (proxy_->rowAt(r).value(kPM_CiPaperKindKey).toString() == paperKind) {
            target = r;
            break;
        }
    }
    if (proxy_->rowCount() > 0) {
        oCalibrationTblView_->selectRow(target);
        oCalibrationTblView_->scrollTo(proxy_->index(target, 0));
    }
}

void ManagementViewController::showDetailFor(const QVariantMap& row) {
    // Named as the status column names it, also when the common medium is
    // filtered out of the table or not in the printer's media list.
    const QString common =
        context_.registry
            ? context_.registry
                  ->calibrationMediaNameWithTypeEx(row.value(kPM_CiCommonMediaTypeKey).toInt(),
                                                   context_.printerId())
                  .value_or(QString())
            : QString();
    // The sheet is created on first use and kept, so later calls only give it a new row. It has to
    // be filled before it is shown.
    if (!calibDetailObj_) {
        calibDetailObj_ = new CalibrationDetailViewController(context_, sheetParent());
    }
    context_.allMenus(false);
    calibDetailObj_->setViewItems(row, common);
    calibDetailObj_->showPanel(mainWindow_);
}

// With no current row the index is -1, and the sheet is not opened.
void ManagementViewController::calibrationHistoryDetail() {
    const int r = oCalibrationTblView_->currentIndex().row();
    if (r < 0 || r >= proxy_->rowCount()) {
        return;
    }
    showDetailFor(proxy_->rowAt(r));
}

// Searches the model, so the sort order does not matter, and takes the first match. If the filter
// has removed the medium, the sheet still opens, with an empty row.
void ManagementViewController::calibrationHistoryDetailWithMediaId(int mediaType) {
    QVariantMap row;
    for (const QVariantMap& medium : model_->rows()) {
        if (medium.value(kPM_CiMediaTypeKey).toInt() == mediaType) {
            row = medium;
            break;
        }
    }
    showDetailFor(row);
}

// Everything is switched off first, so the code below only has to enable what the printer allows.
// Call it whenever the printer, its list state or the set of running processes changes.
void ManagementViewController::setCalibrationBtnState() {
    oExecCalibrationBtn_->setEnabled(false);
    oSetScheduleBtn_->setEnabled(false);
    oUpdateBtn_->setEnabled(false);
    const QString id = context_.printerId();
    const int state =
        !id.isEmpty() && context_.registry ? context_.registry->PrinterListState(id) : 0;
    // Concerns this printer alone, unlike the counts further down, which take no printer. With a
    // calibration running on another printer, the run button here can be enabled while the printer
    // menu is not switched on.
    const bool runnerHere = context_.apps && !id.isEmpty() &&
                            context_.apps->isExistProcess(id, app::kProcessTypeCalibration);
    if (!id.isEmpty() && context_.registry && !listStateBlocksDevice(state)) {
        oUpdateBtn_->setEnabled(true);
        oExecCalibrationBtn_->setEnabled(!runnerHere);
        // Scheduling needs the unit flag in the basic information; a missing flag counts as false
        // and hides the button.
        const bool unit =
            context_.registry->PrinterBasicInformation(id).value(kPM_PbUnitKey).toBool();
        oSetScheduleBtn_->setVisible(unit && !runnerHere);
        oSetScheduleBtn_->setEnabled(unit && !runnerHere);
    } else {
        oSetScheduleBtn_->setVisible(false);
    }
    const bool noneRunning =
        !context_.apps || (context_.apps->ProcessCount(app::kProcessTypeCalibration) == 0 &&
                           context_.apps->ProcessCount(app::kProcessTypeWizard) == 0);
    // This method only ever switches the menu on; when the test fails, the menu keeps its present
    // state.
    if (noneRunning && !listStateBlocksDevice(state)) {
        context_.printerMenu(true);
    }
    // Told last, when the buttons here already have their new states.
    if (delegate_) {
        delegate_->setPrinterListUpdateBtnState();
    }
}

// Lasts until the next setCalibrationBtnState, which works the state out afresh.
void ManagementViewController::setCalibrationBtnDisable() {
    oExecCalibrationBtn_->setEnabled(false);
}

bool ManagementViewController::calibrationDetailBtnState() const {
    return oCalibrationDetailBtn_->isEnabled();
}

int ManagementViewController::selectedIndexForPaperList() const {
    return oPaperListFilterPopup_->currentIndex();
}

void ManagementViewController::selectPaperListIndex(int index) {
    oPaperListFilterPopup_->setCurrentIndex(index);
    makeCalibrationPaperList(true);
}

// Name, level and status come from the outline item; the registry supplies just the list state,
// which the guidance text needs when no medium is loaded.
void ManagementViewController::updateLoadMediaInfo() {
    const auto item = context_.outlineItem();
    const QString id = context_.printerId();
    const int state =
        item && context_.registry && !id.isEmpty() ? context_.registry->PrinterListState(id) : 0;
    const QString loaded = item ? item->value(kPM_LoadMediaNameKey).toString() : QString();
    oMediaNameTxtField_->setText(loaded);
    // Shows the beginning of a name too long for the field.
    oMediaNameTxtField_->setCursorPosition(0);
    // The level falls as the dot count rises: 30 gives 70, and 130 gives -30, which is clamped to
    // 0. A missing count converts to 0 and gives 100.
    oCalibrationGuidanceLevel_->setValue(
        loaded.isEmpty() ? 0
                         : std::clamp(100 - item->value(kPM_LoadMediaDotCountKey).toInt(), 0, 100));
    // The level rates a calibration: a medium without one (or no medium)
    // has no state to show, and an empty bar beside the title would read
    // as one.
    const int paperStatus = item ? item->value(kPM_LoadMediaPaperStatusKey, 11).toInt() : 11;
    // A missing status reads as 11 and so counts as not rated. With a medium loaded, status 2
    // shows the bar and status 4 hides it.
    const bool rated = !loaded.isEmpty() && paperStatus != 0 && paperStatus != 1 &&
                       paperStatus != 4 && paperStatus != 5 && paperStatus != 11;
    calibrationStateLabel_->setVisible(rated);
    oCalibrationGuidanceLevel_->setVisible(rated);
    oCalibrationGuidTextView_->setPlainText(calibrationGuidanceText(item, state));
    oCalibrationGuidTextView_->moveCursor(QTextCursor::Start);
    oCalibrationGuidTextView_->setReadOnly(true);
}

// The timing text alone decides whether the row shows. Without it the method stops early, and the
// hidden labels keep their previous texts.
void ManagementViewController::updateScheduleInfo() {
    const QString id = context_.printerId();
    const QVariantMap schedule = !id.isEmpty() && context_.registry
                                     ? context_.registry->PrinterCalibrationSchedule(id)
                                     : QVariantMap();
    const QString when = schedule.value(kPM_CcshTimingStringKey).toString();
    scheduleRow_->setVisible(!when.isEmpty());
    if (when.isEmpty()) {
        return;
    }
    scheduleDate_->setText(when);
    autoCalibration_->setText(
        widText(schedule.value(kPM_CcshAutoKey).toBool() ? "WID209" : "WID210"));
    // Mode 2 gives WID115; any other value, or none, gives WID131.
    patchSize_->setText(
        widText(schedule.value(kPM_CcshModeKey).toInt() == 2 ? "WID115" : "WID131"));
}

// The buttons are updated even for empty information, since they depend on which processes are
// running and not on the record.
void ManagementViewController::changeResourceForProcessApp(const QVariantMap& info) {
    setCalibrationBtnState();
    if (info.isEmpty() || !context_.registry) {
        return;
    }
    // The coordinator has already believed the sender and dropped a record
    // of the wrong size; the mediator checks the record itself.
    DVKMediator mediator(nullptr, info.value(app::AppsProcessPrinterId).toString(),
                         *context_.registry);
    // Keeps two cases apart for the mediator: no record sent at all, and a record that is present
    // but empty.
    std::optional<QByteArray> record;
    if (info.contains(app::AppsProcessCalibInfo)) {
        record = info.value(app::AppsProcessCalibInfo).toByteArray();
    }
    // The record has to be handled before the refresh calls below, which redraw from the outline
    // and the registry.
    mediator.changeCalibrationHistory(record);
    updateOutlineDataSource();
    updateLoadMediaInfo();
    makeCalibrationPaperList(false);
}

void ManagementViewController::setBtnStateOnDisablePrinter() {
    setCalibrationBtnState();
    // The base class is named explicitly; an unqualified call would enter this method again
    // without end.
    ForwardingSender::setBtnStateOnDisablePrinter();
}

void ManagementViewController::printerConnectionErrorAlert() {
    app::ErrorMessageDialog::displayErrorMessage(widText("WID133"), app::kDialogCritical);
}

} // namespace orv::consolva
