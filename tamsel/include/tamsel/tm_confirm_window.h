// The confirmation windows shown after the pre-checks: what will be done on
// which medium, the pattern size and (spectrophotometer window) the kind of
// calibration; the execute button opens a check panel listing printer,
// port, location, medium and choices, whose OK sets the execute type and
// starts the run.
#pragma once

#include "tamsel/tm_task_data.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace orv::tamsel {

// The check panel (oCheckPanel): one label and value per row.
class CheckPanel : public QDialog {
    Q_OBJECT
public:
    enum Row { PrinterName, Device, Port, PrinterState, Media, ExecuteType, PatternSize, RowCount };

    explicit CheckPanel(QWidget* parent = nullptr);
    void setRow(Row row, const QString& labelKey, const QString& value);
    void setRowHidden(Row row, bool hidden);
    bool isRowHidden(Row row) const;
    QString rowValue(Row row) const;

private:
    QLabel* labels_[RowCount];
    QLineEdit* values_[RowCount];
};

class ConfirmWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { ColorCheck, Spectro, MultiSensor };

    // The window of `task`'s task id (3 colour check, 1 spectrophotometer,
    // anything else multi-sensor).
    static Kind kindForTask(int taskId);

    ConfirmWindow(Kind kind, TaskDataManager& task, QWidget* parent = nullptr);

    // After OK of the check panel (the runner's `execute`), and when the
    // window closes without a run (the runner quits).
    void setExecuteHandler(std::function<void()> execute) { execute_ = std::move(execute); }
    void setQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }

    // Fills the window and shows it.
    void showWindow();
    // The execute button: fills and runs the check panel.
    void execAction();
    // The spectrophotometer window's kind choice.
    void selectCalibTypePopup();

    Kind kind() const { return kind_; }
    CheckPanel* checkPanel() const { return panel_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setControllersDefault();
    QString formatted(const QString& key) const;

    Kind kind_;
    TaskDataManager& task_;
    std::function<void()> execute_;
    std::function<void()> quit_;
    bool executed_ = false;

    QLabel* taskLabel_;
    QLabel* messageLabel_;
    QTextEdit* messageView_;
    QLabel* patternLabel_ = nullptr;
    QComboBox* patternPopup_ = nullptr;
    QLabel* kindLabel_ = nullptr;
    QComboBox* kindPopup_ = nullptr;
    QLineEdit* kindField_ = nullptr;
    QPushButton* executeBtn_;
    QPushButton* cancelBtn_;
    QPushButton* helpBtn_;
    CheckPanel* panel_;
};

} // namespace orv::tamsel
