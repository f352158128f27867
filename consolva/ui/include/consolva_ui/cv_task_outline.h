// The panel that shows every setting and result of one stored task as an
// outline and lets the user rename it and change its comment. It is a
// non-modal child of the task detail sheet; a change is written to the task
// store at once and announced with "ChangeTaskInfoNotification", the end
// of the panel with "CloseTaskOutlineNotification".
#pragma once

#include "consolva_ui/cv_view_context.h"

#include <QDialog>
#include <QPointer>
#include <QVariantMap>

class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace orv::app {
class CustomTextField;
class CustomTextView;
} // namespace orv::app

namespace orv::consolva {

class TaskOutlineViewController : public QDialog {
    Q_OBJECT
public:
    explicit TaskOutlineViewController(const ConsoleViewContext& context,
                                       QWidget* parent = nullptr);
    ~TaskOutlineViewController() override;

    // `modal` is NO: the panel is attached to `attachedWindow`, not modal.
    void setModalForWindow(bool modal, QWidget* baseWindow, QWidget* attachedWindow);
    void setTaskView(QWidget* view) { taskView_ = view; }
    void setHistoryObject(taskstore::HistoryAccessor* history) { historyObj_ = history; }
    // 0 a history run, 1 a favourite.
    void setManagementType(int type) { isFavorite_ = type == 1; }

    void showOutlinePanel(const QVariantMap& task, int kind);
    void pushOKInfo() { changeInfo(0, isFavorite_); }
    void changeInfo(int value, bool isFavorite);
    void closeOutlinePanel();

    // Enables or disables every direct child of `view` that can be.
    static void setResourceEnable(QWidget* view, bool enable);

    QStandardItemModel* outlineModel() const { return model_; }

private:
    void reject() override; // closing the window acts as Cancel
    bool eventFilter(QObject* watched, QEvent* event) override;

    ConsoleViewContext context_;
    QPointer<QWidget> baseWindow_;
    QPointer<QWidget> attachedWindow_;
    QPointer<QWidget> taskView_;
    taskstore::HistoryAccessor* historyObj_ = nullptr;
    bool isFavorite_ = false;
    int currentTask_ = 0;
    QVariantMap taskDict_;
    bool closed_ = false;

    app::CustomTextField* oTaskNameTxtField_ = nullptr;
    app::CustomTextView* oCommentTxtView_ = nullptr;
    QTreeView* oTaskOutlineView_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QPushButton* oTaskInfoOKBtn_ = nullptr;
    QPushButton* oTaskInfoCancelBtn_ = nullptr;
};

} // namespace orv::consolva
