/*
 * Lets the user pick a new task, a stored favourite or an earlier run, and hands the choice to the
 * configuration pages. willShow reads both lists from the store, falls back to the new-task entry
 * and sorts the history. Selecting a row or a tab updates the title, summary, Detail button and
 * status flags, which the two tabs share, and remembers the row for each table. nextAction turns
 * the remembered row into task data, status flags and signals. selectingItself_ keeps selections
 * made by the code from running the handlers meant for the user.
 */
#include "wizmora_ui/wz_task_selection.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "run_data_managers.h"
#include "ts_history_accessor.h"
#include "ts_store_retry.h"
#include "tsm_summary_boxes.h"
#include "tsm_task_row.h"
#include "wz_page_helpers.h"
#include "wz_task_list_model.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace orv::wizard {
namespace {

using app::localizedString;
using tasksummary::Section;

const QString kName = QStringLiteral("kT_TaskName");
const QString kComment = QStringLiteral("kT_TaskComment");
const QString kChartPath = QStringLiteral("kT_ChartPath");
// Shown when the store stayed busy while the lists were read.
constexpr const char* kListsBusyKey = "WZTaskListsBusy";

wizmora::StatusDataManager& status() {
    return wizmora::StatusDataManager::sharedDataManager();
}
wizmora::TaskDataManager& taskData() {
    return wizmora::TaskDataManager::sharedDataManager();
}

// The entry row 0 of the favourites stands for: a task not stored yet.
QVariantMap newTaskEntry() {
    // Both keys are present though empty: setResourceForSelectedTask ignores a task without a name
    // key, and the empty name in row 0 makes the model show the new-task text.
    return {{kName, QString()}, {kComment, QString()}};
}

template <class W>
W* named(W* widget, const char* outlet) {
    widget->setObjectName(QLatin1String(outlet));
    return widget;
}

QTableView* makeTable(QWidget* parent, const char* outlet, TaskListModel* model) {
    auto* table = named(new QTableView(parent), outlet);
    // The view gets its selection model with this call. buildView connects to that object
    // afterwards, so setting another model later would leave those connections behind on the old
    // one.
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(true);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    return table;
}

QLineEdit* makeCommentField(QWidget* parent, const char* outlet) {
    auto* field = named(new QLineEdit(parent), outlet);
    field->setReadOnly(true);
    return field;
}

} // namespace

TaskSelectionViewController::TaskSelectionViewController(QObject* parent)
    : QObject(parent), outline_(std::make_unique<QStandardItemModel>()),
      retry_(std::make_unique<taskstore::StoreRetryPolicy>()) {
    favoritesModel_ = new TaskListModel(TaskListModel::Kind::Favorites, this);
    historyModel_ = new TaskListModel(TaskListModel::Kind::History, this);
    // Row 0 exists from the start, before the store is read for the first time.
    favoritesModel_->setTasks({newTaskEntry()});
    buildView();
}

TaskSelectionViewController::~TaskSelectionViewController() {
    delete view_.data();
}

void TaskSelectionViewController::buildView() {
    view_ = named(new QWidget, "oTaskSelectionView");
    tabs_ = named(new QTabWidget(view_), "oTaskSelectTabView");
    struct TabPage {
        const char* id;
        const char* labelKey;
        QTableView** table;
        TaskListModel* model;
        const char* tableOutlet;
        QLineEdit** comment;
        const char* commentOutlet;
    };
    // The order of the entries is the order of the tabs and has to agree with kFavoriteTab and
    // kHistoryTab, which address them by index. Each entry also names the members that receive the
    // table and comment field made in the loop.
    const TabPage pages[] = {
        {"favorite", "WID199", &favoriteTable_, favoritesModel_, "oFavoriteTblView",
         &favoriteComment_, "oFavoriteCommentTxtField"},
        {"history", "WID200", &historyTable_, historyModel_, "oHistoryTblView", &historyComment_,
         "oHistoryCommentTxtField"},
    };
    for (const TabPage& p : pages) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(p.id));
        // Each page has a vertical box as its layout. The static casts here and in
        // moveBoxesToCurrentTab rely on that.
        auto* column = new QVBoxLayout(page);
        *p.table = makeTable(page, p.tableOutlet, p.model);
        column->addWidget(*p.table, 1);
        auto* commentRow = new QFormLayout;
        *p.comment = makeCommentField(page, p.commentOutlet);
        commentRow->addRow(localizedString("WID224"), *p.comment);
        column->addLayout(commentRow);
        tabs_->addTab(page, localizedString(p.labelKey));
    }
    // A merged row's date range fits the date column.
    historyTable_->setColumnWidth(0, 300);
    boxes_ = named(new tasksummary::TaskSummaryBoxes, "oContentsDetailView");
    // The summary view stands in whichever tab shows.
    static_cast<QVBoxLayout*>(tabs_->widget(kFavoriteTab)->layout())->addWidget(boxes_);
    detailBtn_ = named(new QPushButton(localizedString("WID028"), view_), "oDetailBtn");
    detailBtn_->setEnabled(false);
    auto* column = new QVBoxLayout(view_);
    column->addWidget(tabs_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(detailBtn_);
    column->addLayout(buttons);

    connect(favoriteTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A selection made by selectRow is skipped here, as its callers update the
                // resources themselves where needed.
                if (!selectingItself_ && current.isValid()) {
                    favoriteRowSelected(current.row());
                }
            });
    connect(historyTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!selectingItself_ && current.isValid()) {
                    historyRowSelected(current.row());
                }
            });
    // A sort moves the remembered rows with their tasks.
    connect(favoritesModel_, &QAbstractItemModel::layoutChanged, this, [this] {
        // The model has already moved its persistent indexes when this signal comes, so the
        // current index points to the task's new row. If the chosen task moves from row 4 to row
        // 2, the remembered row becomes 2; without this, nextAction would take whichever task now
        // stands in row 4.
        const QModelIndex current = favoriteTable_->currentIndex();
        if (current.isValid()) {
            favoriteTblSelRow_ = current.row();
        }
    });
    connect(historyModel_, &QAbstractItemModel::layoutChanged, this, [this] {
        const QModelIndex current = historyTable_->currentIndex();
        if (current.isValid()) {
            historyTblSelRow_ = current.row();
        }
    });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
        if (!selectingItself_) {
            tabSelected(tab);
        }
    });
    connect(detailBtn_, &QPushButton::clicked, this, &TaskSelectionViewController::showDetailPanel);
}

void TaskSelectionViewController::setStoreRetryPolicy(const taskstore::StoreRetryPolicy& policy) {
    *retry_ = policy;
}

const QList<QVariantMap>& TaskSelectionViewController::favoriteList() const {
    return favoritesModel_->tasks();
}

const QList<QVariantMap>& TaskSelectionViewController::historyList() const {
    return historyModel_->tasks();
}

void TaskSelectionViewController::helpAction() {
    app::HelpOperator::GotoHelpPage(QString::fromLatin1(kHelpPage), QString());
}

void TaskSelectionViewController::setMainWindowBtns(const QList<QAbstractButton*>& buttons) {
    mainWindowBtns_ = buttons;
    setDetailEnabled(false);
}

void TaskSelectionViewController::setNextBtnResponder() {
    if (mainWindowBtns_.size() < 2) {
        return;
    }
    // Closes a ring: first button, tabs, Detail, second button and back to the first.
    QWidget::setTabOrder(mainWindowBtns_[0], tabs_);
    QWidget::setTabOrder(tabs_, detailBtn_);
    QWidget::setTabOrder(detailBtn_, mainWindowBtns_[1]);
    QWidget::setTabOrder(mainWindowBtns_[1], mainWindowBtns_[0]);
}

void TaskSelectionViewController::willShow() {
    // The order matters: the lists must be filled before a default row is picked, and the history
    // is sorted last, when the layoutChanged handler can carry the remembered row along.
    initialTaskLists();
    selectDefaultFavorite();
    setDefaultBox();
    reloadDatas();
}

void TaskSelectionViewController::initialTaskLists() {
    // Without a history object the lists stay as they are; in a new controller that is the
    // new-task entry alone.
    if (!historyObject_) {
        return;
    }
    const std::string printerId = taskData().PrinterId();
    const std::string model = taskData().PrinterModel();
    using taskstore::HistoryManager;
    using taskstore::StoreOutcome;
    // Each request waits out another program's hold on the store. A failed
    // one only empties its list: a printer or model with nothing stored yet
    // has no list file. Once a request stays busy the rest are not tried.
    bool busy = false;
    // Returns true only for a finished request. Busy is remembered outside the lambda, so one busy
    // result makes the requests after it return false at once without waiting through the retries
    // again.
    auto ask = [&](const std::function<int(HistoryManager&)>& request) {
        if (busy) {
            return false;
        }
        const StoreOutcome outcome = taskstore::storeWithRetry(*historyObject_, request, *retry_);
        busy = outcome == StoreOutcome::Busy;
        return outcome == StoreOutcome::Done;
    };
    QList<QVariantMap> history;
    QList<QVariantMap> favorites;
    // The results of the two reloads are not tested here. A failed reload still lets the lists be
    // asked for, while a busy one stops them through the flag.
    ask([&](HistoryManager& f) { return f.reloadPrinter(printerId, true); });
    ask([&](HistoryManager& f) { return f.reloadPrinter(model, false); });
    if (!ask([&](HistoryManager& f) { return f.Tasks(printerId, 1, true, &history); })) {
        // Drops anything a failed request may have put into the list.
        history.clear();
    }
    if (!ask([&](HistoryManager& f) { return f.Tasks(model, 1, false, &favorites); })) {
        favorites.clear();
    }
    if (busy) {
        // Half a read would pass for the whole store: offer a new task only,
        // and say why the stored ones are missing.
        setTaskLists({}, {});
        alertWithKey(QString::fromLatin1(kListsBusyKey), app::kDialogWarning);
        return;
    }
    setTaskLists(favorites, taskstore::HistoryAccessor::HistoryFilterList(history).value_or(
                                QList<QVariantMap>{}));
}

void TaskSelectionViewController::setTaskLists(const QList<QVariantMap>& favorites,
                                               const QList<QVariantMap>& history) {
    QList<QVariantMap> withNew{newTaskEntry()};
    // Stored favourites start at row 1: three of them give four rows, and the first stored one is
    // favoriteList()[1].
    withNew.append(favorites);
    favoritesModel_->setTasks(withNew);
    historyModel_->setTasks(history);
}

void TaskSelectionViewController::selectRow(QTableView* table, int row) {
    // The old value is put back at the end, so a call from a stretch that is already guarded does
    // not lift the guard early.
    const bool was = selectingItself_;
    selectingItself_ = true;
    if (row >= 0 && row < table->model()->rowCount()) {
        table->setCurrentIndex(table->model()->index(row, 0));
        table->selectRow(row);
    } else {
        // A remembered row may lie beyond the end of a shorter list; then nothing stays selected.
        table->clearSelection();
    }
    selectingItself_ = was;
}

void TaskSelectionViewController::selectDefaultFavorite() {
    // 1. The favourite tab, the new-task entry.
    selectingItself_ = true;
    if (tabs_->currentIndex() != kFavoriteTab) {
        tabs_->setCurrentIndex(kFavoriteTab);
        moveBoxesToCurrentTab();
    }
    selectingItself_ = false;
    // Runs after the guard is lifted, since selectRow sets its own.
    selectRow(favoriteTable_, 0);
    favoriteTblSelRow_ = 0;
    favoriteComment_->setText(favoriteList().value(0).value(kComment).toString());
    isSelectedNewTask_ = true;
    // 2. The history's first row, as if the user had picked it.
    selectRow(historyTable_, 0);
    // With an empty history this returns without effect. Otherwise, unless isBacking_ is set, it
    // takes the row as a stored task, which clears the new-task status and changes the title and
    // boxes. The steps below undo that.
    historyRowSelected(0);
    // 3. Nothing chosen yet.
    setInitializedResource();
    // 4. A stored task was in use: back to the new task.
    if (!status().isNewTask()) {
        // Also taken when the history row above has just cleared the new-task status. It brings
        // back the title and status of the new task and sets isSelectedNewTask_ from the backing
        // flag, which decides in nextAction whether the configuration pages keep their settings.
        favoriteRowSelected(0);
    }
    // 5. A history task was taken: the configuration pages start over.
    if (!status().isFavorite()) {
        resetConfigurationPages();
    }
    // 6.
    setDetailEnabled(false);
    // Cleared last, because historyRowSelected above still reads it: on a return to this page the
    // history row must not replace what nextAction had set up.
    isBacking_ = false;
}

void TaskSelectionViewController::setDefaultBox() {
    boxes_->setDefaultBox(tasksummary::kChartMeasurement);
}

void TaskSelectionViewController::reloadDatas() {
    // The history reads oldest first, and its header says so.
    historyTable_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    historyModel_->sort(0, Qt::AscendingOrder);
    favoriteTable_->viewport()->update();
    historyTable_->viewport()->update();
}

void TaskSelectionViewController::updateNameAndComment() {
    const bool onFavorites = tabs_->currentIndex() == kFavoriteTab;
    const QVariantMap task = onFavorites ? favoriteList().value(favoriteTblSelRow_)
                                         : historyList().value(historyTblSelRow_);
    // A row outside the list gives an empty map, which has neither key, so title and comment then
    // stay as they are.
    if (task.contains(kName)) {
        emit willChangeTitle(task.value(kName).toString());
    }
    if (task.contains(kComment)) {
        (onFavorites ? favoriteComment_ : historyComment_)
            ->setText(task.value(kComment).toString());
    }
}

void TaskSelectionViewController::favoriteRowSelected(int row) {
    if (row < 0 || row >= favoriteList().size()) {
        return;
    }
    // A reference into the model's list, still used after willChangeTitle has been emitted. Slots
    // of that signal must not replace the lists.
    const QVariantMap& task = favoriteList()[row];
    favoriteComment_->setText(task.value(kComment).toString());
    setResourceForSelectedTask(task, row == 0);
    favoriteTblSelRow_ = row;
}

void TaskSelectionViewController::historyRowSelected(int row) {
    if (row < 0 || row >= historyList().size()) {
        return;
    }
    const QVariantMap& task = historyList()[row];
    historyComment_->setText(task.value(kComment).toString());
    // After nextAction the page is in use for stepping back, and until selectDefaultFavorite
    // clears the flag a history row changes the comment and the Detail button but not the title,
    // boxes or status.
    if (!isBacking_) {
        setResourceForSelectedTask(task, false);
    }
    setDetailEnabled(true);
    historyTblSelRow_ = row;
}

void TaskSelectionViewController::moveBoxesToCurrentTab() {
    auto* layout = static_cast<QVBoxLayout*>(tabs_->currentWidget()->layout());
    // Adding the boxes to the other page's layout gives them that page as parent and takes them
    // out of the old one. When they already stand in this tab, nothing is added twice.
    if (layout->indexOf(boxes_) < 0) {
        layout->addWidget(boxes_);
    }
    boxes_->show();
}

void TaskSelectionViewController::tabSelected(int tab) {
    moveBoxesToCurrentTab();
    if (tab == kFavoriteTab) {
        // Title, boxes and status are shared, so the other tab may have overwritten them;
        // selecting the remembered row again restores this tab's choice.
        selectRow(favoriteTable_, favoriteTblSelRow_);
        favoriteRowSelected(favoriteTblSelRow_);
    } else if (tab == kHistoryTab && !historyList().isEmpty()) {
        selectRow(historyTable_, historyTblSelRow_);
        historyRowSelected(historyTblSelRow_);
    }
}

void TaskSelectionViewController::setInitializedResource() {
    boxes_->setInitializedResource();
    favoriteComment_->setText(localizedString("WID221"));
}

void TaskSelectionViewController::resetConfigurationPages() {
    // The path is emptied before the signal, so the slots find no chart from the earlier task.
    taskData().setChartPath(std::string());
    emit changeInitializedResource();
}

void TaskSelectionViewController::setDetailEnabled(bool enabled) {
    detailBtn_->setEnabled(enabled);
}

void TaskSelectionViewController::setResourceForSelectedTask(const QVariantMap& task,
                                                             bool isNewTaskEntry) {
    if (!task.contains(kName)) {
        return;
    }
    if (isNewTaskEntry) {
        emit willChangeTitle(localizedString("WID169"));
        setInitializedResource();
        setDetailEnabled(false);
        status().setNewTask(true);
        // Stepping back from a new task's print settings keeps what the
        // user set there; any other way to the new task starts over.
        isSelectedNewTask_ = status().isNewTaskBacking();
        return;
    }
    // Of importance only for a new task in nextAction, where false means that the pages start from
    // defaults. Picking stored row 2 clears the backing flag; picking row 0 next copies that false
    // into isSelectedNewTask_, and nextAction then resets the pages.
    isSelectedNewTask_ = true;
    emit willChangeTitle(tasksummary::taskNameText(task));
    setDetailEnabled(true);
    status().setNewTask(false);
    status().setNewTaskBacking(false);
    boxes_->setResourceForSelectedTask(task);
}

void TaskSelectionViewController::nextAction() {
    std::optional<QVariantMap> chosen;
    bool isNew = false;
    switch (tabs_->currentIndex()) {
    case kFavoriteTab:
        // value() gives an empty map for a row outside the list, so chosen is set in both tabs. It
        // stays empty only when the current tab is neither of the two.
        chosen = favoriteList().value(favoriteTblSelRow_);
        isNew = favoriteTblSelRow_ == 0;
        status().setFavorite(true);
        break;
    case kHistoryTab:
        // Cleared first for the history tab and set again below only when the fallback lands on
        // the new-task entry.
        status().setNewTask(false);
        if (historyTblSelRow_ >= 0 && !historyList().isEmpty()) {
            chosen = historyList().value(historyTblSelRow_);
            status().setFavorite(false);
        } else {
            // Nothing to take from an empty history: the favourite choice.
            status().setFavorite(true);
            chosen = favoriteList().value(favoriteTblSelRow_);
            if (favoriteTblSelRow_ == 0) {
                status().setNewTask(true);
                isNew = true;
            }
        }
        break;
    default:
        break;
    }

    auto& task = taskData();
    if (!chosen) {
        resetConfigurationPages();
        task.setTaskName(std::string());
        task.setComment(std::string());
    } else {
        const std::string name =
            isNew ? std::string() : chosen->value(kName).toString().toStdString();
        const std::string comment = chosen->value(kComment).toString().toStdString();
        // Three ways from here. A new task stores an empty or entered name and resets the pages if
        // nothing is to be kept. A named stored task sends its data to the pages. A nameless
        // stored task first resets the pages and then sends its data, an order that keeps the
        // reset from wiping what was just sent.
        if (isNew || status().isNewTask()) {
            // The configuration pages keep what the user set for this new
            // task before stepping back; otherwise they start from defaults.
            if (!isSelectedNewTask_) {
                resetConfigurationPages();
            }
            task.setTaskName(name);
            task.setComment(comment);
        } else if (!name.empty()) {
            task.setTaskName(name);
            task.setComment(comment);
            emit setResourceFromHistoryData(*chosen);
        } else {
            resetConfigurationPages();
            task.setTaskName(std::string());
            task.setComment(comment);
            emit setResourceFromHistoryData(*chosen);
        }
    }
    // Keeps the whole chosen map next to the separate name and comment; without a choice it
    // becomes empty, so no earlier task stays behind.
    task.setOldTaskDict(chosen.value_or(QVariantMap{}));
    status().setNewTaskBacking(false);
    // Set until the page is prepared anew by selectDefaultFavorite.
    isBacking_ = true;
}

void TaskSelectionViewController::showDetailPanel() {
    // An empty history shows the remembered favourite, the same fallback that nextAction uses. The
    // task is copied, so the panel keeps its contents whatever happens to the lists while it is
    // open.
    const bool onHistory = tabs_->currentIndex() == kHistoryTab && !historyList().isEmpty();
    const QVariantMap task = onHistory ? historyList().value(historyTblSelRow_)
                                       : favoriteList().value(favoriteTblSelRow_);
    QDialog panel(view_);
    named(&panel, "oDetailPanel");
    const QString title = localizedString("WID222");
    // The title text may lack the place marker, and arg() would then log a warning.
    panel.setWindowTitle(title.contains(QLatin1String("%1")) ? title.arg(localizedString("WID154"))
                                                             : title);
    auto* name = named(new QLineEdit(&panel), "oTaskNameTxtField");
    name->setReadOnly(true);
    auto* comment = named(new QPlainTextEdit(&panel), "oCommentTxtView");
    comment->setReadOnly(true);
    if (task.contains(kName)) {
        name->setText(task.value(kName).toString());
    }
    if (task.contains(kComment)) {
        comment->setPlainText(task.value(kComment).toString());
    }
    // The results belong to one run: a merged history row has none.
    QList<Section> sections{Section::Basic, Section::Print, Section::Measure};
    if (onHistory && !task.contains(QStringLiteral("kT_ManyStartDates"))) {
        sections.append(Section::Results);
    }
    tasksummary::fillOutlineModel(
        outline_.get(),
        tasksummary::outlineSections(task, sections, tasksummary::kChartMeasurement));
    auto* tree = named(new QTreeView(&panel), "oTaskOutlineView");
    tree->setModel(outline_.get());
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->expandAll();
    // The key column is wide enough for the chart path.
    QFont message = panel.font();
    message.setPointSize(15);
    const int pathWidth =
        QFontMetrics(message).horizontalAdvance(task.value(kChartPath).toString()) + 16;
    // Widens the column but does not narrow it: a path of 400 pixels needs 416, so a column of 100
    // grows to 416 and one of 500 stays. With the last section not stretched, a column wider than
    // the panel can be scrolled.
    tree->setColumnWidth(0, std::max(tree->columnWidth(0), pathWidth));
    tree->header()->setStretchLastSection(false);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* ok = named(new QPushButton(localizedString("WID004"), &panel), "oTaskInfoOKBtn");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &panel, &QDialog::accept);
    auto* form = new QFormLayout;
    form->addRow(localizedString("WID223"), name);
    form->addRow(localizedString("WID224"), comment);
    auto* column = new QVBoxLayout(&panel);
    column->addLayout(form);
    column->addWidget(tree, 1);
    column->addWidget(ok, 0, Qt::AlignRight);
    QWidget::setTabOrder(ok, tree);
    QWidget::setTabOrder(tree, ok);
    panel.resize(560, 480);
    ok->setFocus();
    // The panel lives on the stack, so the pointer is set just for the time exec runs.
    // closeDetailPanel uses it to end the panel from outside and does nothing when none is open.
    detailPanel_ = &panel;
    panel.exec();
    detailPanel_ = nullptr;
    // The outline model belongs to the controller and is used again for the next panel, so its
    // rows are dropped here.
    outline_->clear();
}

void TaskSelectionViewController::closeDetailPanel() {
    if (detailPanel_) {
        detailPanel_->accept();
    }
}

} // namespace orv::wizard
