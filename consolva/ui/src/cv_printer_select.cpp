/*
 * Lets the user tick printers in a table and passes the ticked ones to the registry to be added,
 * imported or deleted. updateView has to come before showPanel, as it sets the mode, the base
 * count and the retry button that later steps read. The model keeps the ticks inside the row maps
 * and signals each change, which makes the panel decide again whether its execute button is
 * enabled. executeAction checks the limit, asks its questions and stores the choice in the
 * registry; closePanel then ends the panel, either returning to a launch caller or calling the
 * registry itself.
 */
#include "consolva_ui/cv_printer_select.h"

#include "consolva_ui/cv_app_state.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::consolva {
namespace {

QString text(const char* key) {
    return app::localizedString(QString::fromLatin1(key));
}

// Returns the code of the button pressed, which the callers compare with the alert return
// constants.
int64_t ask(const char* key, int32_t type) {
    return app::ErrorMessageDialog::displayErrorMessage(text(key), type);
}

bool flag(const QVariantMap& row, const char* key) {
    return row.value(QString::fromLatin1(key)).toBool();
}

// A row counts as chosen only if it is ticked and its tick may be changed. A printer that is
// ticked but fixed is left out of both the count and the result.
bool chosen(const QVariantMap& row) {
    return flag(row, kPM_SelPrnListManagedKey) && flag(row, kPM_SelPrnListinChangeableKey);
}

struct ColumnSpec {
    const char* identifier;
    const char* header; // nullptr: none
    int width;
    const char* rowKey;
};
// Indexed by column number, so the order here has to match the model's columns. The header is a
// text key, and the row key names the map entry that a cell shows.
constexpr ColumnSpec kColumnSpecs[] = {
    {"action", nullptr, 18, kPM_SelPrnListManagedKey},
    {"printername", "WID025", 180, kPM_SelPrnListDispNameKey},
    {"connectiontype", "WID338", 120, kPM_SelPrnListDispTypeKey},
    {"serialnumber", "WID476", 120, kPM_SerialNumberKey},
    {"comment", "WID731", 360, kPM_SelPrnListMemoKey},
};

QPushButton* button(QWidget* parent, const char* name, const char* key) {
    auto* b = new QPushButton(key ? text(key) : QString(), parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog, push buttons are auto-default unless told otherwise and would take over the
    // Enter key when focused. Turning that off keeps Enter with the execute button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---- model

void PrinterSelectModel::setRows(const QList<QVariantMap>& rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

void PrinterSelectModel::setAllChecked(bool checked) {
    for (QVariantMap& row : rows_) {
        // Fixed rows keep their tick, so neither "select all" nor "unselect all" can alter them.
        if (flag(row, kPM_SelPrnListinChangeableKey)) {
            row.insert(kPM_SelPrnListManagedKey, checked);
            // The sort entry holds the opposite of the tick. As text, "false" comes before "true",
            // so ascending order puts ticked rows first.
            row.insert(kPM_SelPrnListManagedSortKey, !checked);
        }
    }
    // With no rows the last index would be row -1, so there is no range to report.
    if (!rows_.isEmpty()) {
        emit dataChanged(index(0, kAction), index(int(rows_.size()) - 1, kAction));
    }
    emit checksChanged();
}

int PrinterSelectModel::rowCount(const QModelIndex& parent) const {
    // A table has no rows below a cell, hence zero for any valid parent.
    return parent.isValid() ? 0 : int(rows_.size());
}

int PrinterSelectModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant PrinterSelectModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const QVariantMap& row = rows_[index.row()];
    // The first test keeps the tick column free of text; its state is given through the check role
    // alone.
    if (index.column() == kAction) {
        if (role == Qt::CheckStateRole) {
            return flag(row, kPM_SelPrnListManagedKey) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return row.value(QString::fromLatin1(kColumnSpecs[index.column()].rowKey)).toString();
    }
    return {};
}

QVariant PrinterSelectModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) {
        return {};
    }
    return kColumnSpecs[section].header ? text(kColumnSpecs[section].header) : QString();
}

Qt::ItemFlags PrinterSelectModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kAction) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

// The incoming value is ignored: a change of the check role flips the stored tick. Setting Checked
// on a row that is already ticked would therefore untick it.
bool PrinterSelectModel::setData(const QModelIndex& index, const QVariant&, int role) {
    if (!index.isValid() || index.column() != kAction || role != Qt::CheckStateRole) {
        return false;
    }
    QVariantMap& row = rows_[index.row()];
    if (!flag(row, kPM_SelPrnListinChangeableKey)) {
        // Returning false after the message tells the view that nothing changed.
        ask("WID740", 0); // an already managed printer stays checked
        return false;
    }
    const bool checked = !flag(row, kPM_SelPrnListManagedKey);
    row.insert(kPM_SelPrnListManagedKey, checked);
    row.insert(kPM_SelPrnListManagedSortKey, !checked);
    emit dataChanged(index, index);
    // The panel listens to this signal and not to dataChanged, so each path that alters ticks has
    // to send it.
    emit checksChanged();
    return true;
}

void PrinterSelectModel::sort(int column, Qt::SortOrder order) {
    // showPanel sets the sort indicator to column -1 to mean "unsorted"; that request ends here
    // and the rows keep their order.
    if (column < 0 || column >= kColumns) {
        return;
    }
    // The tick column sorts by its own inverted entry, not by the row key in the column table.
    const QString key = QString::fromLatin1(column == kAction ? kPM_SelPrnListManagedSortKey
                                                              : kColumnSpecs[column].rowKey);
    // Rows move between positions without the persistent indexes being updated, so the move is
    // announced as a full reset.
    beginResetModel();
    std::stable_sort(rows_.begin(), rows_.end(), [&](const QVariantMap& a, const QVariantMap& b) {
        const QString x = a.value(key).toString();
        const QString y = b.value(key).toString();
        // Descending swaps the operands rather than negating the test. Equal values then still
        // compare false both ways, as a sort requires, and keep their relative order. The
        // comparison is by text, so "10" comes before "9".
        return order == Qt::AscendingOrder ? x < y : y < x;
    });
    endResetModel();
}

// ---- panel

PrinterSelectViewController::PrinterSelectViewController(QVCAPrinterManager& registry,
                                                         QWidget* parent)
    : QDialog(parent), registry_(registry), model_(new PrinterSelectModel(this)),
      infoLabel_(new QLabel(this)), listLabel_(new QLabel(this)), managedLabel_(new QLabel(this)),
      maxLabel_(new QLabel(this)), table_(new QTableView(this)),
      selectAllBtn_(button(this, "oSelectAllBtn", "WID737")),
      unSelectAllBtn_(button(this, "oUnSelectAllBtn", "WID738")),
      retryBtn_(button(this, "oSearchRetryBtn", "WID779")),
      cancelBtn_(button(this, "oCancelSelectBtn", "WID008")),
      executeBtn_(button(this, "oExecuteBtn", nullptr)) {
    setObjectName(QStringLiteral("oPrinterSelectionPanel"));
    infoLabel_->setObjectName(QStringLiteral("oSelectInfomationLabel"));
    infoLabel_->setWordWrap(true);
    listLabel_->setObjectName(QStringLiteral("oPrinterListLabel"));
    managedLabel_->setObjectName(QStringLiteral("oManagedCountLabel"));
    maxLabel_->setObjectName(QStringLiteral("oMaxCountLabel"));
    maxLabel_->setText(formatLocalized("WID736", {QString::number(registry_.maxCount())}));
    table_->setObjectName(QStringLiteral("oPrinterListTableView"));
    // The model has to be set before the widths below, because the header has no columns to size
    // until then.
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSortingEnabled(true);
    table_->verticalHeader()->hide();
    for (int c = 0; c < PrinterSelectModel::kColumns; ++c) {
        table_->setColumnWidth(c, kColumnSpecs[c].width);
    }
    auto* help = button(this, "oHelpBtn", nullptr);
    help->setText(QStringLiteral("?"));
    executeBtn_->setDefault(true);

    auto* counts = new QHBoxLayout;
    counts->addWidget(listLabel_);
    counts->addStretch();
    counts->addWidget(managedLabel_);
    counts->addWidget(maxLabel_);
    auto* selectors = new QHBoxLayout;
    selectors->addWidget(selectAllBtn_);
    selectors->addWidget(unSelectAllBtn_);
    selectors->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(retryBtn_);
    buttons->addWidget(cancelBtn_);
    buttons->addWidget(executeBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(infoLabel_);
    layout->addLayout(counts);
    layout->addWidget(table_);
    layout->addLayout(selectors);
    layout->addLayout(buttons);
    resize(840, 420);

    connect(model_, &PrinterSelectModel::checksChanged, this,
            &PrinterSelectViewController::updateExecuteState);
    connect(selectAllBtn_, &QPushButton::clicked, this, [this] { model_->setAllChecked(true); });
    connect(unSelectAllBtn_, &QPushButton::clicked, this, [this] { model_->setAllChecked(false); });
    connect(executeBtn_, &QPushButton::clicked, this, &PrinterSelectViewController::executeAction);
    connect(cancelBtn_, &QPushButton::clicked, this, &PrinterSelectViewController::cancelAction);
    connect(retryBtn_, &QPushButton::clicked, this, &PrinterSelectViewController::searchRetry);
    connect(help, &QPushButton::clicked, this, [this] {
        // The mode is read at the click, since updateView may change it after the button was
        // connected.
        app::HelpOperator::GotoHelpPage(executeType_ == kSelectAdd
                                            ? QStringLiteral("about/abt000098045.html")
                                            : QStringLiteral("about/abt000098046.html"),
                                        QString());
    });
}

bool PrinterSelectViewController::retryHidden() const {
    // isHidden() reports an explicit hide even while the panel itself is not on screen;
    // isVisible() would be false for every button before the panel opens.
    return retryBtn_->isHidden();
}

// Prepares the panel for one mode. The retry button and the mode are settled before
// updateExecuteState runs, because that method reads both.
void PrinterSelectViewController::updateView(const QList<QVariantMap>& rows, int mode) {
    executeType_ = mode;
    // The base count comes from a different registry total during loading, at import and
    // otherwise; managementPrinterCount adds the ticked rows to it or takes them away.
    if (registry_.isLoadProc()) {
        managedCount_ = registry_.searchCount();
    } else if (mode == kSelectImport) {
        managedCount_ = registry_.importPrintersCount();
    } else {
        managedCount_ = registry_.count();
    }
    managedLabel_->setText(formatLocalized("WID735", {QString::number(managedCount_)}));
    if (mode == kSelectDelete) {
        setWindowTitle(text("WID749"));
        listLabel_->setText(text("WID751"));
        infoLabel_->setText(text("WID750"));
        executeBtn_->setText(text("WID753"));
        retryBtn_->hide();
    } else {
        setWindowTitle(text("WID723"));
        listLabel_->setText(text("WID724"));
        executeBtn_->setText(text("WID739"));
        infoLabel_->setText(text(rows.isEmpty() ? "WID742" : "WID741"));
        retryBtn_->setHidden(registry_.isLoadProc() || mode == kSelectImport);
    }
    // If every row is fixed, the two bulk buttons would do nothing, so they are hidden.
    const bool anyChangeable = std::any_of(rows.begin(), rows.end(), [](const QVariantMap& r) {
        return flag(r, kPM_SelPrnListinChangeableKey);
    });
    selectAllBtn_->setVisible(anyChangeable);
    unSelectAllBtn_->setVisible(anyChangeable);
    selectAllBtn_->setEnabled(anyChangeable);
    unSelectAllBtn_->setEnabled(anyChangeable);
    // setRows does not send checksChanged, so the button state has to be refreshed by hand on the
    // next line.
    model_->setRows(rows);
    updateExecuteState();
    if (!rows.isEmpty()) {
        table_->selectRow(0);
    }
    executeBtn_->setFocus();
}

void PrinterSelectViewController::updateExecuteState() {
    const QList<QVariantMap>& rows = model_->rows();
    if (std::any_of(rows.begin(), rows.end(), chosen)) {
        executeBtn_->setEnabled(true);
    } else if (!(retryHidden() && executeType_ != kSelectDelete)) {
        executeBtn_->setEnabled(false);
    }
    // At launch and at import an empty choice may be confirmed: the button
    // keeps its state.
}

// Gives the total that would result from confirming. With 10 managed printers and 3 chosen rows it
// is 13 when adding or importing, and 7 when deleting.
int PrinterSelectViewController::managementPrinterCount() const {
    int count = managedCount_;
    for (const QVariantMap& row : model_->rows()) {
        if (chosen(row)) {
            count += executeType_ == kSelectDelete ? -1 : 1;
        }
    }
    return count;
}

// Shows the panel as a sheet on a visible main window and returns 0 at once, the outcome following
// in closePanel. Without such a window it blocks in exec() and returns that result.
int PrinterSelectViewController::showPanel(QWidget* mainWindow) {
    StatusManager::sharedManager().setAllMenusSataus(false);
    // Clears the choice of an earlier run. Closing a sheet by cancel makes the same registry call
    // as confirming it, so the two differ only by what executeAction stores after this point.
    registry_.setChangePrinterList(nullptr);
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // updateExecuteState leaves the button as it is in these modes, so a disabled state from an
    // earlier use has to be lifted here.
    if (retryHidden() && executeType_ != kSelectDelete) {
        executeBtn_->setEnabled(true);
    }
    isSearchRetry_ = false;
    modal_ = !(mainWindow && mainWindow->isVisible());
    if (!modal_) {
        // The window flags are passed again because setParent without them would turn the dialog
        // into an embedded child widget.
        setParent(mainWindow, windowFlags() | Qt::Sheet);
        setWindowModality(Qt::WindowModal);
        open();
        return 0;
    }
    setParent(nullptr, windowFlags());
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

void PrinterSelectViewController::executeAction() {
    // Deleting can only lower the count, so the limit is checked just for adding and importing.
    // With a limit of 50 and 48 managed printers, 2 more pass and 3 are turned down with the panel
    // still open.
    const int max = int(registry_.maxCount());
    if (executeType_ != kSelectDelete && managementPrinterCount() > max) {
        ask("WID744", 0);
        return;
    }
    QList<QVariantMap> rows;
    // The chosen rows are copied out here because closePanel empties the model.
    for (const QVariantMap& row : model_->rows()) {
        if (chosen(row)) {
            rows.append(row);
        }
    }
    auto any = [&rows](const std::function<bool(const QVariantMap&)>& test) {
        return std::any_of(rows.begin(), rows.end(), test);
    };
    auto isQueue = [](const QVariantMap& r) {
        return r.value(kPM_ConnectionTypeKey).toString() == QLatin1String(kPM_ConTypeNameSystem);
    };
    if (executeType_ == kSelectAdd) {
        // The question comes up only if some chosen row carries the flag, as && stops before ask()
        // otherwise. The second button returns to the open panel with the ticks intact.
        if (any([](const QVariantMap& r) { return flag(r, kPM_SelPrnListIsSamePrinterKey); }) &&
            ask("WID745", 3) == app::kAlertSecondButtonReturn) {
            return;
        }
        // Queues are left out of this test, so a choice made up of queues alone does not bring up
        // the question.
        if (any([&](const QVariantMap& r) {
                return flag(r, kPM_UnitAvailableKey) && !isQueue(r);
            }) &&
            ask("WID746", 3) == app::kAlertSecondButtonReturn) {
            return;
        }
    } else if (executeType_ == kSelectDelete) {
        // Only one of the two delete questions is asked: this one if synchronising is on and a
        // queue is chosen, the general one otherwise. Here any answer but the first button goes
        // back; in the other, only the second button does.
        if (registry_.synchronize() && any(isQueue)) {
            if (ask("WID755", 3) != app::kAlertFirstButtonReturn) {
                return;
            }
            registry_.setSynchronize(false); // stored: the queue stays deleted
        } else if (ask("WID756", 3) == app::kAlertSecondButtonReturn) {
            return;
        }
    }
    // Has to come before closePanel, which makes the registry calls that act on the choice.
    registry_.setChangePrinterList(&rows);
    closePanel();
}

void PrinterSelectViewController::cancelAction() {
    StatusManager::sharedManager().setAllMenusSataus(true);
    closePanel();
}

void PrinterSelectViewController::searchRetry() {
    // Set before closing, because closePanel looks at this flag to start a new search instead of
    // finishing the selection.
    isSearchRetry_ = true;
    closePanel();
}

// QDialog calls this for Escape and for the window's close button; sending it through closePanel
// gives those the same ending as the buttons.
void PrinterSelectViewController::reject() {
    closePanel();
}

// The common end of confirm, cancel, retry and Escape. It has two endings: a modal panel only
// leaves its exec() loop, while a sheet goes on to the registry call for its mode.
void PrinterSelectViewController::closePanel() {
    const QList<QVariantMap> none;
    model_->setRows(none);
    if (modal_) {
        hide();
        StatusManager::sharedManager().setAllMenusSataus(true);
        done(kSelectPanelStopped); // the launch code applies the choice
        return;
    }
    hide();
    // The result is set directly, without done(), so the sheet sends no finished or accepted
    // signal.
    setResult(QDialog::Accepted);
    if (isSearchRetry_) {
        if (delegate_) {
            delegate_->addManagementPrinter(false);
        }
        // A retry leaves before the switch, so none of the ticked rows reach the registry.
        return;
    }
    switch (executeType_) {
    case kSelectImport:
        registry_.joinImportPrinterAndSelectPrinter();
        break;
    case kSelectDelete:
        registry_.deleteSelectPrinter();
        break;
    default:
        registry_.appendSelectPrinter(retryHidden());
        break;
    }
}

} // namespace orv::consolva
