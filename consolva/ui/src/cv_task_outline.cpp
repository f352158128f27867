/*
 * Shows one task in a dialog, with an editable name and comment above a read-only outline, and
 * writes the edits back to the task store. showOutlinePanel fills the controls from a task map and
 * keeps that map in taskDict_; changeInfo builds an edited copy of it, stores the copy as a
 * history record or a favourite, and posts the result. OK, Cancel and Escape end in
 * closeOutlinePanel, which gives the disabled windows back and posts the closing notification. A
 * store step that fails before the edits are saved leaves the panel open.
 */
#include "consolva_ui/cv_task_outline.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_text_fields.h"
#include "consolva_ui/cv_local_notifications.h"
#include "consolva_ui/cv_view_support.h"
#include "ts_history_accessor.h"
#include "tsm_task_summary.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace orv::consolva {

using app::localizedString;
using tasksummary::Section;

namespace {

// showOutlinePanel reads the task by these keys and changeInfo writes the edits under the same
// ones.
constexpr char kTaskName[] = "kT_TaskName";
constexpr char kTaskComment[] = "kT_TaskComment";
constexpr char kChartPath[] = "kT_ChartPath";

} // namespace

TaskOutlineViewController::TaskOutlineViewController(const ConsoleViewContext& context,
                                                     QWidget* parent)
    : QDialog(parent, Qt::Dialog), context_(context) {
    setObjectName(QStringLiteral("oDetailOutlinePanel"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    auto* nameLabel = new QLabel(widText("WID223"), this);
    nameLabel->setObjectName(QStringLiteral("oTaskNameLabel"));
    oTaskNameTxtField_ = new app::CustomTextField(this);
    oTaskNameTxtField_->setObjectName(QStringLiteral("oTaskNameTxtField"));
    auto* commentLabel = new QLabel(widText("WID224"), this);
    commentLabel->setObjectName(QStringLiteral("oCommentLabel"));
    oCommentTxtView_ = new app::CustomTextView(this);
    oCommentTxtView_->setObjectName(QStringLiteral("oCommentTxtView"));
    oCommentTxtView_->setMaximumHeight(60);
    // The comment ends editing on Return and Tab like a one-line field.
    oCommentTxtView_->setTabChangesFocus(true);
    // The filter sees key presses before the text view does, so eventFilter can take Return away
    // from it.
    oCommentTxtView_->installEventFilter(this);
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(oTaskNameTxtField_, 0, 1);
    fields->addWidget(commentLabel, 1, 0, Qt::AlignTop);
    fields->addWidget(oCommentTxtView_, 1, 1);
    layout->addLayout(fields);

    oTaskOutlineView_ = new QTreeView(this);
    oTaskOutlineView_->setObjectName(QStringLiteral("oTaskOutlineView"));
    oTaskOutlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // showOutlinePanel turns this off again when the chart path needs a wider column.
    oTaskOutlineView_->header()->setStretchLastSection(true);
    model_ = new QStandardItemModel(this);
    oTaskOutlineView_->setModel(model_);
    layout->addWidget(oTaskOutlineView_, 1);

    auto* buttons = new QHBoxLayout;
    oTaskInfoCancelBtn_ = new QPushButton(widText("WID008"), this);
    oTaskInfoCancelBtn_->setObjectName(QStringLiteral("oTaskInfoCancelBtn"));
    oTaskInfoOKBtn_ = new QPushButton(widText("WID004"), this);
    oTaskInfoOKBtn_->setObjectName(QStringLiteral("oTaskInfoOKBtn"));
    oTaskInfoOKBtn_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(oTaskInfoCancelBtn_);
    buttons->addWidget(oTaskInfoOKBtn_);
    layout->addLayout(buttons);
    resize(520, 560);

    connect(oTaskInfoOKBtn_, &QPushButton::clicked, this, &TaskOutlineViewController::pushOKInfo);
    connect(oTaskInfoCancelBtn_, &QPushButton::clicked, this,
            &TaskOutlineViewController::closeOutlinePanel);
    // The chain starts at OK because showOutlinePanel puts the focus there: the first Tab leads to
    // the name, then the comment, the outline and Cancel.
    setTabOrder(oTaskInfoOKBtn_, oTaskNameTxtField_);
    setTabOrder(oTaskNameTxtField_, oCommentTxtView_);
    setTabOrder(oCommentTxtView_, oTaskOutlineView_);
    setTabOrder(oTaskOutlineView_, oTaskInfoCancelBtn_);
}

TaskOutlineViewController::~TaskOutlineViewController() = default;

// Only records the windows and ignores the flag; closeOutlinePanel later enables and raises
// attachedWindow.
void TaskOutlineViewController::setModalForWindow(bool, QWidget* baseWindow,
                                                  QWidget* attachedWindow) {
    baseWindow_ = baseWindow;
    attachedWindow_ = attachedWindow;
}

bool TaskOutlineViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == oCommentTxtView_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the keypad key. Returning true also keeps the press from reaching the
        // dialog, where it would click the default OK button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true; // no line break: Return ends editing
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TaskOutlineViewController::showOutlinePanel(const QVariantMap& task, int kind) {
    currentTask_ = kind;
    setWindowTitle(formattedText("WID222", widText(kind == 0 ? "WID154" : "WID155")));
    // The changed flags are reset after the texts are filled in, since changeInfo relies on
    // isChanged to tell the user's edits from this filling.
    oTaskNameTxtField_->setText(task.value(kTaskName).toString());
    oTaskNameTxtField_->setDefaultChangedFlag();
    oCommentTxtView_->setTextUnchanged(task.value(kTaskComment).toString());
    oCommentTxtView_->setDefaultChangedFlag();

    // Kind 1 gets six sections here, other kinds three. A history task of kind 1 thus shows seven
    // with its results, a favourite of kind 0 just Basic, Print and Measure.
    QList<Section> sections{Section::Basic, Section::Print};
    if (kind == 1) {
        sections << Section::Image << Section::Convert << Section::Measure << Section::Verify;
    } else {
        sections << Section::Measure;
    }
    // isFavorite_ must be set before the panel is shown, as the outline is built once per call.
    if (!isFavorite_) {
        sections << Section::Results;
    }
    tasksummary::fillOutlineModel(model_, tasksummary::outlineSections(task, sections, kind));
    oTaskOutlineView_->expandAll();
    // The chart path is the longest line: widen the column to show it whole.
    QFont font = QApplication::font();
    // The path is measured at 15 points with 16 pixels to spare: a path 600 pixels wide asks for
    // 616. Stretching goes off first, or it could override the width set on the column.
    font.setPointSize(15);
    const int wanted = QFontMetrics(font).horizontalAdvance(task.value(kChartPath).toString()) + 16;
    if (wanted > oTaskOutlineView_->columnWidth(0)) {
        oTaskOutlineView_->header()->setStretchLastSection(false);
        oTaskOutlineView_->setColumnWidth(0, wanted);
    }

    oTaskNameTxtField_->setEnabled(true);
    oTaskNameTxtField_->setReadOnly(false);
    oCommentTxtView_->setReadOnly(false);
    oTaskInfoCancelBtn_->setVisible(true);
    // The map stays as it was shown: changeInfo copies it and later needs its old name and log
    // path.
    taskDict_ = task;
    // Rearms closeOutlinePanel, which does nothing while this flag is set.
    closed_ = false;
    show();
    raise();
    oTaskInfoOKBtn_->setFocus();
}

// Without edits this goes straight to the notification and closes. With edits the store comes
// first, and an early return leaves the panel open with the typed text, so the user can try again
// or cancel.
void TaskOutlineViewController::changeInfo(int, bool isFavorite) {
    const QString name = oTaskNameTxtField_->text();
    const QString comment = oCommentTxtView_->toPlainText();
    QVariantMap copy = taskDict_;
    // A change to either field writes both, so the copy matches what the panel shows.
    if (oTaskNameTxtField_->isChanged() || oCommentTxtView_->isChanged()) {
        copy.insert(kTaskName, name);
        copy.insert(kTaskComment, comment);
        if (!historyObj_) {
            return;
        }
        using taskstore::HistoryManager;
        using taskstore::StoreOutcome;
        if (!isFavorite) {
            // The same updateTask call serves both lists: true goes with a history record here,
            // false with a favourite below. storeRequest has already told the user if the store
            // was busy.
            if (storeRequest(context_, *historyObj_, [&](HistoryManager& f) {
                    return f.updateTask(copy, true);
                }) != StoreOutcome::Done) {
                return; // not stored: the edits stay in the panel
            }
            copy.insert(kChangeFavoriteKey, false);
        } else {
            // The lookup runs before anything is written, so the user can still decline to replace
            // a favourite.
            std::string found;
            bool exists = false;
            if (storeRequest(context_, *historyObj_, [&](HistoryManager& f) {
                    return f.findTask(copy, false, &found, &exists);
                }) != StoreOutcome::Done) {
                return;
            }
            if (exists) {
                if (app::ErrorMessageDialog::displayErrorMessage(formattedText("WID310", name),
                                                                 app::kDialogQuestion) !=
                    app::kAlertFirstButtonReturn) {
                    return; // declined: nothing stored, the panel stays
                }
                // With the found log path the copy is stored over the existing favourite instead
                // of over its own old record.
                copy.insert(taskstore::kT_LogPath, QString::fromStdString(found));
            }
            if (storeRequest(context_, *historyObj_, [&](HistoryManager& f) {
                    return f.updateTask(copy, false);
                }) != StoreOutcome::Done) {
                return;
            }
            const QString oldName = taskDict_.value(kTaskName).toString();
            // Renaming A to B while B exists stores the copy at B's log path and leaves A's record
            // behind, so A is removed through taskDict_. Without an existing B the copy keeps its
            // own log path, and removing taskDict_ would delete the record just saved. The removal
            // comes last, so a failed update loses nothing.
            if (exists && name != oldName) {
                // The edited favourite takes the place of the one that had
                // the name: it goes, with its folder. A record still stored
                // keeps its folder, or it would name files that are gone.
                if (storeRequest(context_, *historyObj_, [&](HistoryManager& f) {
                        return f.removeTask(taskDict_, false);
                    }) == StoreOutcome::Done) {
                    historyObj_->removeTaskFolder(taskDict_);
                }
            }
            copy.insert(kChangeFavoriteKey, true);
        }
    }
    // Posted before the panel closes, so observers get the task first and the closing second. For
    // an unedited task the copy is taskDict_ as it was, without a favourite key added here.
    LocalNotificationCenter::defaultCenter().post(kChangeTaskInfoNotification, this, copy);
    closeOutlinePanel();
}

// Can be called repeatedly: closed_ lets one call through per showing and is set before done(), so
// a nested call returns at once.
void TaskOutlineViewController::closeOutlinePanel() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Calls done() directly because reject() is overridden to come back here. The result code is
    // Rejected after OK too, so it can't tell the two apart.
    QDialog::done(QDialog::Rejected);
    if (attachedWindow_) {
        setResourceEnable(attachedWindow_, true);
        attachedWindow_->raise();
    }
    if (taskView_) {
        setResourceEnable(taskView_, true);
    }
    LocalNotificationCenter::defaultCenter().post(kCloseTaskOutlineNotification, this,
                                                  {{kChangeFavoriteKey, isFavorite_}});
}

// QDialog calls this for Escape and for the window's close button. Without the detour the other
// windows would stay disabled.
void TaskOutlineViewController::reject() {
    closeOutlinePanel();
}

void TaskOutlineViewController::setResourceEnable(QWidget* view, bool enable) {
    if (!view) {
        return;
    }
    // Direct children are enough, since Qt passes the enabled state down to their own children.
    // Child windows are skipped, so a dialog parented to the view stays usable while the view is
    // blocked.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) {
            child->setEnabled(enable);
        }
    }
}

} // namespace orv::consolva
