// The task detail sheets of the measurement view: the history sheet for
// one run (name, comment, preview, summary boxes, register as favourite,
// full outline) and the favourite sheet for the printer's model (list,
// comment, summary boxes, delete, full outline). Changes go to the task
// store at once and are announced so the views reload their lists.
#pragma once

#include "consolva_ui/cv_view_context.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace orv::app {
class CustomTextField;
class CustomTextView;
} // namespace orv::app

namespace orv::tasksummary {
class TaskSummaryBoxes;
} // namespace orv::tasksummary

namespace orv::consolva {

class FavoriteTableModel;
class RowSortProxy;
class TaskOutlineViewController;

class TaskDetailViewController : public QDialog {
    Q_OBJECT
public:
    // The sheet deletes itself when it ends.
    explicit TaskDetailViewController(const ConsoleViewContext& context, QWidget* parent = nullptr);
    ~TaskDetailViewController() override;

    void setBaseWindow(QWidget* window) { baseWindow_ = window; }
    void showHistoryDetailPanel(const QVariantMap& task, taskstore::HistoryAccessor* history);
    void showFavoriteDetailPanel(const QList<QVariantMap>& favorites,
                                 taskstore::HistoryAccessor* history);
    void closeDetailPanel();
    void showOutlinePanel();
    void showRegisterFavorite();
    void setRegisterFavorite();
    void cancelRegisterFavorite();
    void deleteFavorite();
    void selectFavoriteList();

    // Enables or disables every direct child of `view` that can be.
    static void setResourceEnable(QWidget* view, bool enable);

    // The favourites in display order.
    QList<QVariantMap> favoriteList() const;
    // The outline panel while it is up.
    TaskOutlineViewController* outlinePanel() const;
    QDialog* registerPanel() const { return oFavoritePanel_; }
    tasksummary::TaskSummaryBoxes* summaryBoxes() const { return boxes_; }

private:
    void reloadTaskInfo(const QVariantMap& info);
    void closeTaskOutline();
    void onNotification(const QString& name, QObject* sender, const QVariantMap& info);
    void beginSheet();
    void reloadStoreLists();
    void showFavoriteRow(int row);
    // The favourite of the table's selected row; empty without one.
    QVariantMap selectedFavorite() const;
    QString modelName() const;
    void reject() override; // closing the window acts as OK

    ConsoleViewContext context_;
    QPointer<QWidget> baseWindow_;
    taskstore::HistoryAccessor* historyObj_ = nullptr;
    QVariantMap taskDict_;
    QVariantMap favoriteDict_;
    int taskNum_ = 0;
    int favoriteTblSelRow_ = -1;
    FavoriteTableModel* favorites_ = nullptr;
    RowSortProxy* favoriteRows_ = nullptr;
    bool isHistory_ = true;
    QPointer<TaskOutlineViewController> outlineViewconObj_;

    QStackedWidget* oSwitchTaskBox_ = nullptr;
    QWidget* oHistoryView_ = nullptr;
    QWidget* oFavoriteView_ = nullptr;
    QLineEdit* oTaskNameTxtField_ = nullptr;
    QPlainTextEdit* oHistoryCommentTxtView_ = nullptr;
    QLabel* oImageView_ = nullptr;
    QTableView* oFavoriteTblView_ = nullptr;
    QPlainTextEdit* oFavoriteCommentTxtField_ = nullptr;
    tasksummary::TaskSummaryBoxes* boxes_ = nullptr;
    QWidget* buttonBar_ = nullptr;
    QPushButton* oRegistFavoriteBtn_ = nullptr;
    QPushButton* oDeleteFavoriteBtn_ = nullptr;
    QPushButton* oAllInfoDetailBtn_ = nullptr;
    QPushButton* oDetailOKBtn_ = nullptr;
    QDialog* oFavoritePanel_ = nullptr;
    app::CustomTextField* oFavTaskNameTxtField_ = nullptr;
    app::CustomTextView* oFavCommentTxtView_ = nullptr;
};

} // namespace orv::consolva
