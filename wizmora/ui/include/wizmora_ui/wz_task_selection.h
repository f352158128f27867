// The wizard's task selection page (step 1 of 5): start a new task, or take
// the settings of a favourite of the printer's model or of an earlier run of
// this printer. Two tabs with a table each, a comment line, the summary
// boxes of the chosen task and a Detail panel with its full outline; Next
// hands the choice to the task data.
//
// Outlets: oTaskSelectTabView (tabs "favorite", "history"),
// oFavoriteTblView, oHistoryTblView, oFavoriteCommentTxtField,
// oHistoryCommentTxtField, oContentsDetailView (the summary boxes),
// oDetailBtn; the panel oDetailPanel with oTaskNameTxtField,
// oCommentTxtView, oTaskOutlineView and oTaskInfoOKBtn.
#pragma once

#include "wizmora_ui/wz_page_shell.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class QDialog;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace orv::taskstore {
class HistoryAccessor;
struct StoreRetryPolicy;
} // namespace orv::taskstore
namespace orv::tasksummary {
class TaskSummaryBoxes;
}

namespace orv::wizard {

class TaskListModel;

class TaskSelectionViewController : public QObject, public WizardPage {
    Q_OBJECT
public:
    static constexpr const char* kHelpPage = "about/abt000098051.html";
    enum Tab { kFavoriteTab = 0, kHistoryTab = 1 };

    explicit TaskSelectionViewController(QObject* parent = nullptr);
    ~TaskSelectionViewController() override;

    QWidget* view() override { return view_; }
    // Hands the choice to the task data; never refuses.
    void nextAction() override;
    void helpAction() override;
    // Keeps Next, Back, ...; disables Detail.
    void setMainWindowBtns(const QList<QAbstractButton*>& buttons) override;
    // Next, the tabs, Detail, Back, Next.
    void setNextBtnResponder() override;
    // Each showing: the lists reloaded from the store, the new-task entry
    // selected, the boxes reset and arranged.
    void willShow() override;

    // The task store the lists come from; not owned. Without one the lists
    // stay as last set.
    void setHistoryObject(taskstore::HistoryAccessor* history) { historyObject_ = history; }
    // How long a store held by another program is waited for (tests hand
    // in their own clock).
    void setStoreRetryPolicy(const taskstore::StoreRetryPolicy& policy);

    // Re-reads the printer's history (merged rows) and its model's
    // favourites of chart measurement. A list the store has not (nothing
    // stored yet) or cannot read is empty; a store that stays busy through
    // the retries leaves only the new-task entry, with an alert saying so.
    void initialTaskLists();
    // The stored favourites (the new-task entry is put before them) and the
    // history rows.
    void setTaskLists(const QList<QVariantMap>& favorites, const QList<QVariantMap>& history);
    void selectDefaultFavorite();
    void setDefaultBox();
    void reloadDatas();
    // Titles the window with the chosen task's name and shows its comment.
    void updateNameAndComment() override;
    // Runs the detail panel modally for the chosen task.
    void showDetailPanel();
    void closeDetailPanel();

    // What the page holds, as the Next decision reads it.
    const QList<QVariantMap>& favoriteList() const;
    const QList<QVariantMap>& historyList() const;
    int favoriteTblSelRow() const { return favoriteTblSelRow_; }
    int historyTblSelRow() const { return historyTblSelRow_; }
    bool isSelectedNewTask() const { return isSelectedNewTask_; }
    bool isBacking() const { return isBacking_; }
    // The open detail panel (null while none is open) and its outline.
    QDialog* detailPanel() const { return detailPanel_; }
    QStandardItemModel* detailOutline() const { return outline_.get(); }
    tasksummary::TaskSummaryBoxes* summaryBoxes() const { return boxes_; }

signals:
    // The window's title is to name the task `name` (the delegate formats it).
    void willChangeTitle(const QString& name);
    // The configuration pages are to take over a stored task's settings.
    void setResourceFromHistoryData(const QVariantMap& task);
    // The print and measurement settings pages are to return to their
    // defaults.
    void changeInitializedResource();

private:
    void buildView();
    void favoriteRowSelected(int row);
    void historyRowSelected(int row);
    void tabSelected(int tab);
    void moveBoxesToCurrentTab();
    void setResourceForSelectedTask(const QVariantMap& task, bool isNewTaskEntry);
    void setInitializedResource();
    void resetConfigurationPages();
    void selectRow(QTableView* table, int row);
    void setDetailEnabled(bool enabled);

    QPointer<QWidget> view_;
    QTabWidget* tabs_ = nullptr;
    QTableView* favoriteTable_ = nullptr;
    QTableView* historyTable_ = nullptr;
    QLineEdit* favoriteComment_ = nullptr;
    QLineEdit* historyComment_ = nullptr;
    tasksummary::TaskSummaryBoxes* boxes_ = nullptr;
    QPushButton* detailBtn_ = nullptr;
    TaskListModel* favoritesModel_ = nullptr;
    TaskListModel* historyModel_ = nullptr;
    std::unique_ptr<QStandardItemModel> outline_;
    QDialog* detailPanel_ = nullptr;
    taskstore::HistoryAccessor* historyObject_ = nullptr;
    std::unique_ptr<taskstore::StoreRetryPolicy> retry_;

    int favoriteTblSelRow_ = 0;
    int historyTblSelRow_ = 0;
    bool isSelectedNewTask_ = true;
    bool isBacking_ = false;
    // Set while the page itself selects rows and tabs, so those changes do
    // not count as the user's.
    bool selectingItself_ = false;
    QList<QAbstractButton*> mainWindowBtns_;
};

} // namespace orv::wizard
