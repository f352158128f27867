/*
 * Shows the window in which the user chooses what to run, and the modal panel that lists that
 * choice for a last confirmation. Which widgets exist depends on the window's kind, derived from
 * the task id the pre-checks settled on; the ones a kind lacks stay null. showWindow fills texts
 * and menus from the task data, so that data must be complete by then. execAction writes the
 * chosen ExecuteTypeId back to the task before it calls the execute handler, and closing the
 * window without a confirmed run calls the quit handler instead.
 */
#include "tamsel/tm_confirm_window.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_popup_menus.h"
#include "tamsel/tm_calib_codes.h"
#include "tamsel/tm_menu_tables.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace orv::tamsel {

using app::localizedString;

namespace {

// Indexed by row number in the constructor, so there must be one name for each row up to RowCount,
// in the order of the Row values.
const char* const kRowNames[] = {"oPanelPrinterName",  "oPanelDevice", "oPanelPort",
                                 "oPanelPrinterState", "oPanelMedia",  "oPanelExecuteType",
                                 "oPanelPatternSize"};

} // namespace

// Builds all rows once, without texts. The panel is reused for every confirmation, and setRow
// fills in the current values each time.
CheckPanel::CheckPanel(QWidget* parent) : QDialog(parent) {
    setObjectName("oCheckPanel");
    setModal(true);
    auto* info = new QLabel(localizedString("WID311"), this);
    info->setObjectName("oPanelInfoLabel");
    auto* grid = new QGridLayout;
    for (int r = 0; r < RowCount; ++r) {
        labels_[r] = new QLabel(this);
        labels_[r]->setObjectName(QString(kRowNames[r]) + "Label");
        values_[r] = new QLineEdit(this);
        values_[r]->setObjectName(QString(kRowNames[r]) + "TxtField");
        // A read-only line edit, unlike a label, lets the user scroll through a long value and
        // copy it.
        values_[r]->setReadOnly(true);
        values_[r]->setFrame(false);
        values_[r]->setMinimumWidth(260);
        grid->addWidget(labels_[r], r, 0, Qt::AlignRight);
        grid->addWidget(values_[r], r, 1);
    }
    auto* ok = new QPushButton(localizedString("WID195"), this);
    ok->setObjectName("oPanelOKBtn");
    ok->setDefault(true);
    auto* cancel = new QPushButton(localizedString("WID008"), this);
    cancel->setObjectName("oPanelCancelBtn");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setTabOrder(ok, cancel);
}

// Fills a row and makes it visible again, since an earlier confirmation may have hidden it. A
// caller that wants the row hidden must therefore call setRowHidden afterwards.
void CheckPanel::setRow(Row row, const QString& labelKey, const QString& value) {
    labels_[row]->setText(localizedString(labelKey));
    values_[row]->setText(value);
    // Setting the text leaves the cursor at its end, which would show the tail of a value wider
    // than the field; position 0 shows its start.
    values_[row]->setCursorPosition(0);
    setRowHidden(row, false);
}

void CheckPanel::setRowHidden(Row row, bool hidden) {
    labels_[row]->setHidden(hidden);
    values_[row]->setHidden(hidden);
}

bool CheckPanel::isRowHidden(Row row) const {
    // isHidden() gives the row's own state. isVisible() would be false for all rows while the
    // panel itself is not on screen.
    return values_[row]->isHidden();
}

QString CheckPanel::rowValue(Row row) const {
    return values_[row]->text();
}

// An id that is neither color check nor spectro calibration gets the multi-sensor window, the kind
// that offers no choice.
ConfirmWindow::Kind ConfirmWindow::kindForTask(int taskId) {
    if (taskId == kTaskColorCheck) {
        return Kind::ColorCheck;
    }
    return taskId == kTaskSpectroCalibration ? Kind::Spectro : Kind::MultiSensor;
}

// Creates only the widgets this kind needs and leaves them without texts, which
// setControllersDefault supplies. Code shared by the kinds has to test kindPopup_ and
// patternPopup_ for null.
ConfirmWindow::ConfirmWindow(Kind kind, TaskDataManager& task, QWidget* parent)
    : QWidget(parent, Qt::Window), kind_(kind), task_(task) {
    setObjectName("oMainWindow");
    taskLabel_ = new QLabel(this);
    taskLabel_->setObjectName("oTaskInfoLabel");
    taskLabel_->setWordWrap(true);
    messageLabel_ = new QLabel(this);
    messageLabel_->setObjectName("oMessageLabel");
    messageView_ = new QTextEdit(this);
    messageView_->setObjectName("oMessageTxtView");
    messageView_->setReadOnly(true);
    messageView_->setMinimumHeight(90);

    auto* choices = new QFormLayout;
    if (kind_ == Kind::Spectro) {
        kindLabel_ = new QLabel(this);
        kindLabel_->setObjectName("oCalibTypeLabel");
        kindPopup_ = new QComboBox(this);
        kindPopup_->setObjectName("oCalibTypePopup");
        choices->addRow(kindLabel_, kindPopup_);
        // activated fires only on a choice by the user, not when the menu is filled by code, so
        // setControllersDefault has to call selectCalibTypePopup itself.
        connect(kindPopup_, &QComboBox::activated, this, [this] { selectCalibTypePopup(); });
    } else if (kind_ == Kind::MultiSensor) {
        kindLabel_ = new QLabel(this);
        kindLabel_->setObjectName("oCalibTypeLabel");
        kindField_ = new QLineEdit(this);
        kindField_->setObjectName("oCalibTypeTxtField");
        kindField_->setReadOnly(true);
        choices->addRow(kindLabel_, kindField_);
    }
    // Multi-sensor calibration has no pattern size, so patternPopup_ stays null for it.
    if (kind_ != Kind::MultiSensor) {
        patternLabel_ = new QLabel(this);
        patternLabel_->setObjectName("oPatternSizeLabel");
        patternPopup_ = new QComboBox(this);
        patternPopup_->setObjectName("oPatternSizePopup");
        choices->addRow(patternLabel_, patternPopup_);
    }

    executeBtn_ = new QPushButton(this);
    executeBtn_->setObjectName("oExecCalibrationBtn");
    executeBtn_->setDefault(true);
    cancelBtn_ = new QPushButton(this);
    cancelBtn_->setObjectName("oCancelCalibrationBtn");
    helpBtn_ = new QPushButton("?", this);
    helpBtn_->setObjectName("oHelpBtn");
    helpBtn_->setFixedWidth(32);
    connect(executeBtn_, &QPushButton::clicked, this, &ConfirmWindow::execAction);
    connect(cancelBtn_, &QPushButton::clicked, this, &QWidget::close);
    connect(helpBtn_, &QPushButton::clicked, this, [this] {
        app::HelpOperator::GotoHelpPage(kind_ == Kind::ColorCheck ? "about/abt000098040.html"
                                                                  : "about/abt000098041.html",
                                        QString());
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(helpBtn_);
    buttons->addStretch(1);
    buttons->addWidget(cancelBtn_);
    buttons->addWidget(executeBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(taskLabel_);
    layout->addLayout(choices);
    layout->addWidget(messageLabel_);
    layout->addWidget(messageView_);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // Owned by this window through Qt's parent relation and kept for its whole life; closeEvent
    // relies on it being there.
    panel_ = new CheckPanel(this);
    // Key loop from the execute button.
    QWidget* order[] = {executeBtn_, cancelBtn_, kindPopup_, patternPopup_, helpBtn_};
    QWidget* previous = nullptr;
    // Links each existing widget to the one before it and skips the null ones: a multi-sensor
    // window gets execute, cancel, help.
    for (QWidget* w : order) {
        if (w) {
            if (previous) {
                setTabOrder(previous, w);
            }
            previous = w;
        }
    }
}

QString ConfirmWindow::formatted(const QString& key) const {
    // A task without a medium name fills in nothing rather than leave "%@".
    return app::keyedText(key, task_.MediaName.isNull() ? QLatin1String("") : task_.MediaName);
}

void ConfirmWindow::setControllersDefault() {
    const bool colorCheck = kind_ == Kind::ColorCheck;
    setWindowTitle(localizedString(colorCheck ? "WID369" : "WID385"));
    taskLabel_->setText(localizedString(colorCheck               ? "WID370"
                                        : kind_ == Kind::Spectro ? "WID380"
                                                                 : "WID386"));
    messageLabel_->setText(localizedString("WID371"));
    cancelBtn_->setText(localizedString("WID008"));
    executeBtn_->setText(localizedString("WID004"));
    if (patternPopup_) {
        patternLabel_->setText(localizedString("WID147"));
        makeMenu(patternPopup_, PATTERN_SIZE_MENU);
    }
    switch (kind_) {
    case Kind::ColorCheck:
        messageView_->setPlainText(formatted("WID372"));
        break;
    case Kind::Spectro:
        kindLabel_->setText(localizedString("WID381"));
        // The shorter menu is for a medium that supports neither multi-sensor variant. Both menus
        // must have spectro calibration as their first entry, because selectCalibTypePopup and
        // execAction take index 0 to mean that.
        makeMenu(kindPopup_,
                 task_.SupportCommon || task_.SupportUnique ? CALIBRATION_TYPE : CALIBRATION_TYPE2);
        selectCalibTypePopup();
        break;
    case Kind::MultiSensor:
        kindLabel_->setText(localizedString("WID144"));
        kindField_->setText(localizedString("WID146"));
        messageView_->setPlainText(formatted(task_.SupportUnique ? "WID382" : "WID383"));
        break;
    }
}

// Keeps the pattern size and the message in step with the calibration type. Only index 0, spectro
// calibration, uses a pattern; for the other entry the message follows SupportUnique, as in the
// multi-sensor window.
void ConfirmWindow::selectCalibTypePopup() {
    if (kindPopup_->currentIndex() == 0) {
        patternPopup_->setEnabled(true);
        messageView_->setPlainText(formatted("WID382"));
    } else {
        patternPopup_->setEnabled(false);
        messageView_->setPlainText(formatted(task_.SupportUnique ? "WID382" : "WID383"));
    }
}

void ConfirmWindow::showWindow() {
    // Texts and menus come first, because adjustSize measures what the widgets hold at that
    // moment.
    setControllersDefault();
    adjustSize();
    show();
    activateWindow();
    executeBtn_->setFocus();
}

// Copies the current choice into the panel and the task, then asks for confirmation. ExecuteTypeId
// is set even if the user then cancels; that is harmless to the next attempt, which sets it anew
// before the handler runs.
void ConfirmWindow::execAction() {
    panel_->setWindowTitle(windowTitle());
    panel_->setRow(CheckPanel::PrinterName, "WID032", task_.PrinterName);
    panel_->setRow(CheckPanel::Device, "WID033", task_.ModelName);
    panel_->setRow(CheckPanel::Port, "WID034", task_.PortName);
    panel_->setRow(CheckPanel::PrinterState, "WID035", task_.PrinterState);
    panel_->setRow(CheckPanel::Media, "WID143", task_.MediaName);
    // Kinds without a pattern popup count as pattern 0; the multi-sensor branch does not use the
    // value.
    const int pattern = patternPopup_ ? patternPopup_->currentIndex() : 0;
    switch (kind_) {
    case Kind::ColorCheck:
        panel_->setRow(CheckPanel::PatternSize, "WID147", patternPopup_->currentText());
        panel_->setRowHidden(CheckPanel::ExecuteType, true);
        task_.ExecuteTypeId = pattern == 0 ? kExecColorCheckNormal : kExecColorCheckSafety;
        break;
    case Kind::MultiSensor:
        panel_->setRow(CheckPanel::ExecuteType, "WID144", localizedString("WID146"));
        panel_->setRowHidden(CheckPanel::PatternSize, true);
        task_.ExecuteTypeId = kExecMultiSensor;
        break;
    case Kind::Spectro: {
        const bool spectro = kindPopup_->currentIndex() == 0;
        panel_->setRow(CheckPanel::ExecuteType, "WID144", kindPopup_->currentText());
        panel_->setRow(CheckPanel::PatternSize, "WID147", patternPopup_->currentText());
        // Must follow the setRow call above, which has just made the row visible.
        panel_->setRowHidden(CheckPanel::PatternSize, !spectro);
        // Type index 0 with pattern index 1 gives kExecSpectroSafety, with pattern index 0
        // kExecSpectroNormal. Any other type index gives kExecMultiSensor, whatever the disabled
        // pattern popup still shows.
        task_.ExecuteTypeId = !spectro       ? kExecMultiSensor
                              : pattern == 0 ? kExecSpectroNormal
                                             : kExecSpectroSafety;
        break;
    }
    }
    panel_->adjustSize();
    // Blocks in an event loop of its own until the panel is accepted or rejected. Other events are
    // still handled meanwhile, so a close request can reach closeEvent while the panel is open.
    const int result = panel_->exec();
    panel_->hide();
    if (result == QDialog::Accepted) {
        // Set before the handler runs, so that a later close of this window does not quit the
        // application in the middle of a run.
        executed_ = true;
        hide();
        if (execute_) {
            execute_();
        }
    }
}

void ConfirmWindow::closeEvent(QCloseEvent* event) {
    // While the panel is open a close request only cancels the panel. The window stays, and exec()
    // in execAction returns as rejected.
    if (panel_->isVisible()) {
        panel_->reject();
        event->ignore();
        return;
    }
    event->accept();
    // Without a confirmed run there is nothing left to do, so closing the window ends the
    // application.
    if (!executed_ && quit_) {
        quit_();
    }
}

} // namespace orv::tamsel
