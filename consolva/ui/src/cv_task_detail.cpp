/*
 * Shows the details of one history task or of a list of favourites in a single sheet, with a
 * stacked page for each case and shared summary boxes and buttons. The show method used sets
 * isHistory_, which later decides what the outline panel is given. Registering and deleting
 * favourites go through storeRequest on the history accessor, and the results are announced
 * through the notification center. The sheet listens to that center as well, so its own
 * task-change posts and those of its outline panel come back to refresh the lists. While the
 * register sheet or the outline is open the button bar is disabled, and closing either one enables
 * it again.
 */
#include "consolva_ui/cv_task_detail.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_text_fields.h"
#include "consolva_ui/cv_local_notifications.h"
#include "consolva_ui/cv_task_outline.h"
#include "consolva_ui/cv_task_tables.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_printer_manager.h"
#include "ts_favorite_registration.h"
#include "ts_history_accessor.h"
#include "tsm_summary_boxes.h"
#include "tsm_task_summary.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace orv::consolva {

using app::localizedString;
using taskstore::HistoryManager;
using taskstore::StoreOutcome;

namespace {

// Keys into the task dictionaries, which are filled elsewhere, so the spelling has to match theirs
// exactly.
constexpr char kTaskName[] = "kT_TaskName";
constexpr char kTaskComment[] = "kT_TaskComment";
constexpr char kExecMode[] = "kT_ExecMode";
constexpr char kModelName[] = "kT_ModelName";
constexpr char kFriendlyName[] = "kT_FriendlyName";

QPushButton* button(QWidget* parent, const char* name, const char* key) {
    auto* b = new QPushButton(widText(key), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QPlainTextEdit* readOnlyText(QWidget* parent, const char* name) {
    auto* t = new QPlainTextEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setReadOnly(true);
    t->setMaximumHeight(60);
    return t;
}

} // namespace

TaskDetailViewController::TaskDetailViewController(const ConsoleViewContext& context,
                                                   QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("oDetailPanel"));
    // Closing the sheet also deletes it, so each showing needs a new controller.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);

    oSwitchTaskBox_ = new QStackedWidget(this);
    oSwitchTaskBox_->setObjectName(QStringLiteral("oSwitchTaskBox"));

    oHistoryView_ = new QWidget(oSwitchTaskBox_);
    oHistoryView_->setObjectName(QStringLiteral("oHistoryView"));
    auto* hv = new QGridLayout(oHistoryView_);
    oTaskNameTxtField_ = new QLineEdit(oHistoryView_);
    oTaskNameTxtField_->setObjectName(QStringLiteral("oTaskNameTxtField"));
    oTaskNameTxtField_->setReadOnly(true);
    oHistoryCommentTxtView_ = readOnlyText(oHistoryView_, "oHistoryCommentTxtView");
    auto* scroll = new QScrollArea(oHistoryView_);
    // Created without a parent because the scroll area takes ownership in setWidget.
    oImageView_ = new QLabel;
    oImageView_->setObjectName(QStringLiteral("oImageView"));
    scroll->setWidget(oImageView_);
    scroll->setFixedSize(140, 140);
    hv->addWidget(new QLabel(widText("WID223"), oHistoryView_), 0, 0);
    hv->addWidget(oTaskNameTxtField_, 0, 1);
    hv->addWidget(new QLabel(widText("WID224"), oHistoryView_), 1, 0, Qt::AlignTop);
    hv->addWidget(oHistoryCommentTxtView_, 1, 1);
    hv->addWidget(scroll, 0, 2, 2, 1);
    oSwitchTaskBox_->addWidget(oHistoryView_);

    oFavoriteView_ = new QWidget(oSwitchTaskBox_);
    oFavoriteView_->setObjectName(QStringLiteral("oFavoriteView"));
    auto* fv = new QGridLayout(oFavoriteView_);
    favorites_ = new FavoriteTableModel(this);
    // The table shows the proxy, not the model, so a row number taken from the view is a sorted
    // row and has to be looked up through favoriteRows_.
    favoriteRows_ = new RowSortProxy(favorites_, this);
    oFavoriteTblView_ = new QTableView(oFavoriteView_);
    oFavoriteTblView_->setObjectName(QStringLiteral("oFavoriteTblView"));
    setUpListTable(oFavoriteTblView_, favoriteRows_);
    oFavoriteTblView_->setSelectionMode(QAbstractItemView::SingleSelection);
    oFavoriteTblView_->setMaximumHeight(130);
    oFavoriteCommentTxtField_ = readOnlyText(oFavoriteView_, "oFavoriteCommentTxtField");
    fv->addWidget(new QLabel(widText("WID348"), oFavoriteView_), 0, 0);
    fv->addWidget(oFavoriteTblView_, 1, 0);
    fv->addWidget(new QLabel(widText("WID224"), oFavoriteView_), 2, 0);
    fv->addWidget(oFavoriteCommentTxtField_, 3, 0);
    oSwitchTaskBox_->addWidget(oFavoriteView_);
    layout->addWidget(oSwitchTaskBox_);

    boxes_ = new tasksummary::TaskSummaryBoxes(this);
    layout->addWidget(boxes_);

    buttonBar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(buttonBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    oRegistFavoriteBtn_ = button(buttonBar_, "oRegistFavoriteBtn", "WID308");
    oDeleteFavoriteBtn_ = button(buttonBar_, "oDeleteFavoriteBtn", "WID349");
    oAllInfoDetailBtn_ = button(buttonBar_, "oAllInfoDetailBtn", "WID351");
    oDetailOKBtn_ = button(buttonBar_, "oDetailOKBtn", "WID004");
    oDetailOKBtn_->setDefault(true);
    bar->addWidget(oRegistFavoriteBtn_);
    bar->addWidget(oDeleteFavoriteBtn_);
    bar->addWidget(oAllInfoDetailBtn_);
    bar->addStretch();
    bar->addWidget(oDetailOKBtn_);
    layout->addWidget(buttonBar_);

    // The register-favourite sheet over this one.
    oFavoritePanel_ = new QDialog(this);
    oFavoritePanel_->setObjectName(QStringLiteral("oFavoritePanel"));
    oFavoritePanel_->setWindowTitle(widText("WID309"));
    oFavoritePanel_->setWindowModality(Qt::WindowModal);
    auto* rp = new QGridLayout(oFavoritePanel_);
    oFavTaskNameTxtField_ = new app::CustomTextField(oFavoritePanel_);
    oFavTaskNameTxtField_->setObjectName(QStringLiteral("oFavTaskNameTxtField"));
    oFavCommentTxtView_ = new app::CustomTextView(oFavoritePanel_);
    oFavCommentTxtView_->setObjectName(QStringLiteral("oFavCommentTxtView"));
    oFavCommentTxtView_->setTabChangesFocus(true);
    auto* favOK = button(oFavoritePanel_, "oFavOKBtn", "WID004");
    auto* favCancel = button(oFavoritePanel_, "oFavCancelBtn", "WID008");
    rp->addWidget(new QLabel(widText("WID223"), oFavoritePanel_), 0, 0);
    rp->addWidget(oFavTaskNameTxtField_, 0, 1, 1, 2);
    rp->addWidget(new QLabel(widText("WID224"), oFavoritePanel_), 1, 0, Qt::AlignTop);
    rp->addWidget(oFavCommentTxtView_, 1, 1, 1, 2);
    rp->addWidget(favCancel, 2, 1);
    rp->addWidget(favOK, 2, 2);
    connect(favOK, &QPushButton::clicked, this, &TaskDetailViewController::setRegisterFavorite);
    connect(favCancel, &QPushButton::clicked, this,
            &TaskDetailViewController::cancelRegisterFavorite);
    connect(oFavoritePanel_, &QDialog::rejected, this, [this] {
        // The close box of the register sheet cancels the registration.
        if (!oRegistFavoriteBtn_->isEnabled()) {
            cancelRegisterFavorite();
        }
    });

    connect(oDetailOKBtn_, &QPushButton::clicked, this,
            &TaskDetailViewController::closeDetailPanel);
    connect(oRegistFavoriteBtn_, &QPushButton::clicked, this,
            &TaskDetailViewController::showRegisterFavorite);
    connect(oDeleteFavoriteBtn_, &QPushButton::clicked, this,
            &TaskDetailViewController::deleteFavorite);
    connect(oAllInfoDetailBtn_, &QPushButton::clicked, this,
            &TaskDetailViewController::showOutlinePanel);
    // Has to follow setUpListTable, because a view gets a new selection model whenever its model
    // is set and a connection to an earlier one would go quiet.
    connect(oFavoriteTblView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TaskDetailViewController::selectFavoriteList);
    connect(oFavoriteTblView_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                // A new order starts without a selection, and so without a
                // favourite to delete or show.
                oFavoriteTblView_->clearSelection();
                favoriteRows_->sort(column, order);
                // clearSelection signals only if something was selected, so the buttons and boxes
                // are updated here in either case.
                selectFavoriteList();
            });
    // The center is shared, so posts from other senders arrive here too and onNotification has to
    // sort them out.
    connect(&LocalNotificationCenter::defaultCenter(), &LocalNotificationCenter::posted, this,
            &TaskDetailViewController::onNotification);
}

TaskDetailViewController::~TaskDetailViewController() = default;

TaskOutlineViewController* TaskDetailViewController::outlinePanel() const {
    return outlineViewconObj_;
}

void TaskDetailViewController::onNotification(const QString& name, QObject* sender,
                                              const QVariantMap& info) {
    if (sender != this && (!outlineViewconObj_ || sender != outlineViewconObj_.data())) {
        return; // only this sheet and its own outline panel
    }
    if (name == QLatin1String(kChangeTaskInfoNotification)) {
        reloadTaskInfo(info);
    } else if (name == QLatin1String(kCloseTaskOutlineNotification) && sender != this) {
        closeTaskOutline();
    }
}

// Last step of both show methods, after the contents are filled in. A base window, when there is
// one, takes precedence over the parent the sheet was created with.
void TaskDetailViewController::beginSheet() {
    oDetailOKBtn_->setFocus();
    context_.allMenus(false);
    QWidget* window = baseWindow_ ? baseWindow_.data() : parentWidget();
    if (window && parentWidget() != window) {
        // Reparenting hides a widget, so it has to come before open. The flags are passed to keep
        // the sheet a window of its own.
        setParent(window, windowFlags());
    }
    setWindowModality(Qt::WindowModal);
    open();
}

void TaskDetailViewController::showHistoryDetailPanel(const QVariantMap& task,
                                                      taskstore::HistoryAccessor* history) {
    // An empty task returns before any state is touched, and the sheet is not opened.
    if (task.isEmpty()) {
        return;
    }
    isHistory_ = true;
    // Kept for later clicks: the register sheet is filled from it, the outline shows it, and
    // modelName falls back on it.
    taskDict_ = task;
    // The later store requests go through this accessor; with null they are skipped.
    historyObj_ = history;
    oImageView_->clear();
    // Without an execution mode the task kind and the chosen box stay as they were.
    if (task.contains(kExecMode)) {
        taskNum_ = tasksummary::taskKind(task);
        boxes_->setDefaultBox(taskNum_);
    }
    oSwitchTaskBox_->setCurrentWidget(oHistoryView_);
    oRegistFavoriteBtn_->setVisible(true);
    oDeleteFavoriteBtn_->setVisible(false);
    const QString log = task.value(taskstore::kT_LogPath).toString();
    if (!log.isEmpty()) {
        // The preview is looked for in the log's own folder: a log at /a/b/tasks.xml leads to
        // /a/b/preview.tif. If it is missing or cannot be read, the image stays empty as cleared
        // above.
        const QString preview = QFileInfo(log).absolutePath() + QStringLiteral("/preview.tif");
        if (QFileInfo(preview).isFile()) {
            // Read by content: the preview's format decides, not its name.
            QImageReader reader(preview);
            reader.setDecideFormatFromContent(true);
            const QImage image = reader.read();
            if (!image.isNull()) {
                // Fits the picture into 128 by 128 inside the 140 square scroll area. A preview of
                // 1024 by 512 becomes 128 by 64, and a smaller one is enlarged the same way.
                oImageView_->setPixmap(
                    QPixmap::fromImage(image.scaled(128, 128, Qt::KeepAspectRatio)));
                // The scroll area does not resize its widget by default, so the label has to take
                // the pixmap's size itself.
                oImageView_->adjustSize();
            }
        }
    }
    setWindowTitle(formattedText("WID346", widText("WID154")));
    boxes_->setResourceForSelectedTask(task);
    oTaskNameTxtField_->setText(task.value(kTaskName).toString());
    oHistoryCommentTxtView_->setPlainText(task.value(kTaskComment).toString());
    setTabOrder(oDetailOKBtn_, oRegistFavoriteBtn_);
    setTabOrder(oRegistFavoriteBtn_, oAllInfoDetailBtn_);
    beginSheet();
}

void TaskDetailViewController::showFavoriteDetailPanel(const QList<QVariantMap>& favorites,
                                                       taskstore::HistoryAccessor* history) {
    isHistory_ = false;
    favorites_->setRows(favorites);
    historyObj_ = history;
    oSwitchTaskBox_->setCurrentWidget(oFavoriteView_);
    oRegistFavoriteBtn_->setVisible(false);
    oDeleteFavoriteBtn_->setVisible(true);
    // Both buttons need a favourite to work on. They stay off until showFavoriteRow turns them on,
    // which does not happen for an empty list.
    oDeleteFavoriteBtn_->setEnabled(false);
    oAllInfoDetailBtn_->setEnabled(false);
    boxes_->setInitializedResource();
    const QString longName =
        context_.registry ? context_.registry->printerLongName(context_.printerId()) : QString();
    setWindowTitle(formattedText("WID347", longName));
    boxes_->setDefaultBox(0);
    if (favoriteRows_->rowCount() > 0) {
        oFavoriteTblView_->selectRow(0);
        // Selecting the row normally leads here already through the selection signal. The direct
        // call makes sure the row is shown even if the selection did not change, and doing it
        // twice sets the same values.
        showFavoriteRow(0);
    }
    setTabOrder(oDetailOKBtn_, oFavoriteTblView_);
    setTabOrder(oFavoriteTblView_, oDeleteFavoriteBtn_);
    setTabOrder(oDeleteFavoriteBtn_, oAllInfoDetailBtn_);
    beginSheet();
}

// Expects a row of the sorted proxy that is within range; the callers check that. The favourite is
// also kept in favoriteDict_, which serves the outline panel and modelName once the selection is
// gone.
void TaskDetailViewController::showFavoriteRow(int row) {
    oDeleteFavoriteBtn_->setEnabled(true);
    oAllInfoDetailBtn_->setEnabled(true);
    favoriteDict_ = favoriteRows_->rowAt(row);
    oFavoriteCommentTxtField_->setPlainText(favoriteDict_.value(kTaskComment).toString());
    // Reset first, so that nothing from the favourite shown before remains in fields the new one
    // does not fill.
    boxes_->setInitializedResource();
    boxes_->setResourceForSelectedTask(favoriteDict_);
    taskNum_ = tasksummary::taskKind(favoriteDict_);
    boxes_->setDefaultBox(taskNum_);
    favoriteTblSelRow_ = row;
}

// Brings the buttons and boxes in line with the table's selection. A valid row goes to
// showFavoriteRow. With no selection the row is -1, the buttons go off and the boxes are reset,
// but favoriteDict_ keeps the last favourite shown.
void TaskDetailViewController::selectFavoriteList() {
    const auto rows = oFavoriteTblView_->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    if (row >= 0 && row < favoriteRows_->rowCount()) {
        showFavoriteRow(row);
        return;
    }
    oDeleteFavoriteBtn_->setEnabled(false);
    oAllInfoDetailBtn_->setEnabled(false);
    if (rows.isEmpty()) {
        boxes_->setInitializedResource();
    }
}

// Returns an empty map when nothing is selected, which deleteFavorite takes as nothing to do and
// showOutlinePanel as a reason to use favoriteDict_.
QVariantMap TaskDetailViewController::selectedFavorite() const {
    const auto rows = oFavoriteTblView_->selectionModel()->selectedRows();
    return rows.isEmpty() ? QVariantMap() : favoriteRows_->rowAt(rows.first().row());
}

QList<QVariantMap> TaskDetailViewController::favoriteList() const {
    return favoriteRows_->rowsShown();
}

// Asks the registry about the current printer first, then falls back on the model recorded in the
// history task, and last on the one in the favourite. The result is empty if none of them knows
// it. Favourites are stored by model, so this name is the key for counting, listing and reloading
// them.
QString TaskDetailViewController::modelName() const {
    if (context_.registry && !context_.printerId().isEmpty()) {
        const QString model = context_.registry->printerDeviceName(context_.printerId());
        if (!model.isEmpty()) {
            return model;
        }
    }
    const QString model = taskDict_.value(kModelName).toString();
    return model.isEmpty() ? favoriteDict_.value(kModelName).toString() : model;
}

// Reloads two lists held under different keys: history by printer, favourites by model. If no
// printer is current, the friendly name recorded in the task takes the place of the printer id.
void TaskDetailViewController::reloadStoreLists() {
    if (!historyObj_) {
        return;
    }
    const std::string printer = context_.printerId().isEmpty()
                                    ? taskDict_.value(kFriendlyName).toString().toStdString()
                                    : context_.printerId().toStdString();
    const std::string model = modelName().toStdString();
    storeRequest(context_, *historyObj_,
                 [&](HistoryManager& f) { return f.reloadPrinter(printer, true); });
    storeRequest(context_, *historyObj_,
                 [&](HistoryManager& f) { return f.reloadPrinter(model, false); });
}

void TaskDetailViewController::showRegisterFavorite() {
    oFavTaskNameTxtField_->setText(taskDict_.value(kTaskName).toString());
    oFavTaskNameTxtField_->setDefaultChangedFlag();
    oFavCommentTxtView_->setTextUnchanged(taskDict_.value(kTaskComment).toString());
    // Blocks a second registration or a close while the register sheet is open, and also serves as
    // the mark that its rejected handler checks.
    setResourceEnable(buttonBar_, false);
    oHistoryView_->setEnabled(false);
    oFavoritePanel_->open();
    oFavTaskNameTxtField_->setFocus();
}

// Stores the shown history task as a favourite under the name and comment typed in the sheet.
// registerFavorite runs the procedure and calls back through three hooks: one to send store
// requests, one to ask about replacing, one to check the limit.
void TaskDetailViewController::setRegisterFavorite() {
    // A copy of the whole task, so everything but the name, comment and log path carries over and
    // taskDict_ itself stays unchanged.
    QVariantMap fav = taskDict_;
    const QString name = oFavTaskNameTxtField_->text();
    fav.insert(kTaskName, name);
    fav.insert(kTaskComment, oFavCommentTxtView_->toPlainText());
    if (historyObj_) {
        fav.insert(taskstore::kT_LogPath, context_.workDirectory + QStringLiteral("/tasks.xml"));
        const std::string model = modelName().toStdString();
        const int max = app::ExternalParamManager(context_.app).taskFavoriteMaxPerModel();
        // The hooks capture local variables by reference, so this object must not be kept beyond
        // this call.
        taskstore::FavoriteRegistration how;
        how.store = [this](const std::function<int(HistoryManager&)>& request) {
            return storeRequest(context_, *historyObj_, request);
        };
        how.replace = [&] {
            // Only the first button of the question counts as yes; every other answer leaves the
            // existing favourite alone.
            return app::ErrorMessageDialog::displayErrorMessage(formattedText("WID310", name),
                                                                app::kDialogQuestion) ==
                   app::kAlertFirstButtonReturn;
        };
        // Each kind of the model's favourites is held to the limit. Only a
        // store that stayed busy stops the registration.
        how.isFull = [&](const taskstore::StoreStep& store) -> std::optional<bool> {
            // Indexed by execution mode. Both start at 0, so a count that fails for a reason other
            // than Busy does not leave an undefined number.
            uint32_t kinds[2] = {0, 0};
            for (uint16_t mode : {0, 1}) {
                if (store([&](HistoryManager& f) {
                        return f.TaskCountByExecutionMode(model, mode, false, &kinds[mode]);
                    }) == StoreOutcome::Busy) {
                    return std::nullopt;
                }
            }
            // One kind at the limit is enough. With a limit of 10, counts of 9 and 3 leave room,
            // while 10 and 3 are full.
            return !(int(kinds[0]) < max && int(kinds[1]) < max);
        };
        if (taskstore::registerFavorite(fav, how).outcome == taskstore::FavoriteOutcome::AtLimit) {
            app::ErrorMessageDialog::displayErrorMessage(formattedText("WID467", max),
                                                         app::kDialogWarning);
        }
    }
    // Runs for every outcome, and without an accessor too, since the controls disabled by
    // showRegisterFavorite have to be released in any case.
    setResourceEnable(buttonBar_, true);
    oHistoryView_->setEnabled(true);
    oFavoritePanel_->hide();
    raise();
    oDetailOKBtn_->setFocus();
    // Reloaded before the post, so that listeners who read the lists find the new state.
    reloadStoreLists();
    LocalNotificationCenter::defaultCenter().post(kChangeHistoryNotification, this);
}

// Releases the same controls as a finished registration, but reloads and posts nothing because
// nothing was stored.
void TaskDetailViewController::cancelRegisterFavorite() {
    setResourceEnable(buttonBar_, true);
    oHistoryView_->setEnabled(true);
    oFavoritePanel_->hide();
    raise();
    oDetailOKBtn_->setFocus();
}

void TaskDetailViewController::deleteFavorite() {
    const QVariantMap fav = selectedFavorite();
    if (fav.isEmpty() || !historyObj_) {
        return;
    }
    if (app::ErrorMessageDialog::displayErrorMessage(
            formattedText("WID350", fav.value(kTaskName).toString()), app::kDialogQuestion) !=
        app::kAlertFirstButtonReturn) {
        return;
    }
    // The store entry goes first and the folder only after it is really gone. The other way round,
    // a busy store would leave an entry whose folder no longer exists.
    if (storeRequest(context_, *historyObj_, [&](HistoryManager& f) {
            return f.removeTask(fav, false);
        }) != StoreOutcome::Done) {
        return; // still stored: its folder stays too
    }
    historyObj_->removeTaskFolder(fav);
    // The post carries no task name, so when it comes back to reloadTaskInfo the list is fetched
    // again and no row is picked by name.
    LocalNotificationCenter::defaultCenter().post(kChangeTaskInfoNotification, this,
                                                  {{kChangeFavoriteKey, true}});
}

// Opens a fresh outline panel for the task on show, replacing one that is still around. The button
// bar and the current page are disabled until closeTaskOutline runs, so the task cannot change
// underneath the outline.
void TaskDetailViewController::showOutlinePanel() {
    if (outlineViewconObj_) {
        outlineViewconObj_->deleteLater();
    }
    auto* outline = new TaskOutlineViewController(context_, this);
    outlineViewconObj_ = outline;
    outline->setModalForWindow(false, baseWindow_, this);
    outline->setHistoryObject(historyObj_);
    if (isHistory_) {
        outline->showOutlinePanel(taskDict_, taskNum_);
        outline->setTaskView(oHistoryView_);
        outline->setManagementType(0);
    } else {
        outline->setManagementType(1);
        const QVariantMap selected = selectedFavorite();
        // The selection decides, and the favourite shown last steps in if the table has none.
        outline->showOutlinePanel(selected.isEmpty() ? favoriteDict_ : selected, taskNum_);
        outline->setTaskView(oFavoriteView_);
        oFavoriteTblView_->setEnabled(false);
    }
    setResourceEnable(buttonBar_, false);
    setResourceEnable(isHistory_ ? oHistoryView_ : oFavoriteView_, false);
    context_.allMenus(false);
}

// Handles a change announced by this sheet or its outline. If kChangeFavoriteKey is true, the
// favourites are fetched again; if it is false, info is the edited history task and replaces the
// old one; if it is missing, the lists are only reloaded. Each case ends by telling the listeners
// that the history changed.
void TaskDetailViewController::reloadTaskInfo(const QVariantMap& info) {
    reloadStoreLists();
    oAllInfoDetailBtn_->setEnabled(true);
    if (info.contains(kChangeFavoriteKey)) {
        if (info.value(kChangeFavoriteKey).toBool()) {
            QList<QVariantMap> all;
            const std::string model = modelName().toStdString();
            if (historyObj_) {
                storeRequest(context_, *historyObj_,
                             [&](HistoryManager& f) { return f.Tasks(model, 0, false, &all); });
            }
            favorites_->setRows(all);
            if (favoriteRows_->rowCount() > 0) {
                oDeleteFavoriteBtn_->setEnabled(true);
                const QString name = info.value(kTaskName).toString();
                for (int r = 0; r < favoriteRows_->rowCount(); ++r) {
                    const QVariantMap fav = favoriteRows_->rowAt(r);
                    // Without a name in info no row matches, so the selection is left alone. If
                    // several favourites share the name, the first in sorted order is taken.
                    if (info.contains(kTaskName) && fav.value(kTaskName).toString() == name) {
                        oFavoriteTblView_->selectRow(r);
                        oFavoriteCommentTxtField_->setPlainText(fav.value(kTaskComment).toString());
                        break;
                    }
                }
            } else {
                oFavoriteCommentTxtField_->clear();
                oDeleteFavoriteBtn_->setEnabled(false);
                oAllInfoDetailBtn_->setEnabled(false);
                boxes_->setInitializedResource();
            }
        } else {
            if (info.contains(kTaskName)) {
                oTaskNameTxtField_->setText(info.value(kTaskName).toString());
            }
            if (info.contains(kTaskComment)) {
                oHistoryCommentTxtView_->setPlainText(info.value(kTaskComment).toString());
            }
            // Replaces the whole dictionary, so a key that info lacks is gone afterwards. The
            // change flag is taken out because it only belongs to the notification and would
            // otherwise end up in a favourite registered later.
            taskDict_ = info;
            taskDict_.remove(kChangeFavoriteKey);
        }
    }
    // onNotification does not react to this name, so posting it from here cannot lead back into
    // this method.
    LocalNotificationCenter::defaultCenter().post(kChangeHistoryNotification, this);
}

void TaskDetailViewController::closeTaskOutline() {
    oFavoriteTblView_->setEnabled(true);
    // Enables the whole bar first; the lines below then switch off what does not apply. The order
    // matters, as the bar would otherwise turn those buttons on again.
    setResourceEnable(buttonBar_, true);
    if (!isHistory_ && favorites_->rowCount() == 0) {
        oDeleteFavoriteBtn_->setEnabled(false);
        oAllInfoDetailBtn_->setEnabled(false);
    }
    // Only a history task can be registered as a favourite.
    oRegistFavoriteBtn_->setEnabled(isHistory_);
    oDetailOKBtn_->setFocus();
    if (outlineViewconObj_) {
        // Deleted later rather than at once, because this runs in answer to the outline's own
        // notification and the outline may still be in the middle of posting it.
        outlineViewconObj_->deleteLater();
        outlineViewconObj_ = nullptr;
    }
}

void TaskDetailViewController::closeDetailPanel() {
    // The main window's controls are left as they are: the sheet never
    // disabled them, and they must stay usable after it.
    QDialog::done(QDialog::Accepted);
    // Still valid after done: deletion on close is deferred to the event loop, so the members can
    // be used until this method returns.
    context_.allMenus(true);
}

// Escape and the window's close box arrive here. Going through closeDetailPanel makes sure the
// menus are enabled again, which the base class would not do.
void TaskDetailViewController::reject() {
    closeDetailPanel();
}

// Uses the outline panel's routine, so both sheets enable and disable their controls by the same
// rules.
void TaskDetailViewController::setResourceEnable(QWidget* view, bool enable) {
    TaskOutlineViewController::setResourceEnable(view, enable);
}

} // namespace orv::consolva
