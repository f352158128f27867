// The five summary boxes of a stored task (print, image, conversion,
// measurement, verification), as the wizard's task selection page and the
// console's task detail sheets show them.
//
// Object names: the boxes "oPrintBox", "oImageBox", "oConvertBox",
// "oMeasureBox", "oVerifyBox"; in each box a field label "oLabel<key>" and a
// value field "oValue<key>", named by the field's label key ("oValueWID201").
#pragma once

#include "tsm_task_summary.h"

#include <QHash>
#include <QLabel>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

class QGroupBox;

namespace orv::tasksummary {

// A one-line text that cuts what does not fit at its end ("..."); text()
// keeps the whole text.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TaskSummaryBoxes : public QWidget {
public:
    explicit TaskSummaryBoxes(QWidget* parent = nullptr);

    // Fills the value fields from `task` (summaryValues); a field whose key
    // the task lacks keeps its text.
    void setResourceForSelectedTask(const TaskDict& task);
    // Every value field reads "--".
    void setInitializedResource();
    // Arranges the boxes for a task kind: kind 0 shows the print box at its
    // frame from load and the measurement box 4 points below it, the others
    // hidden; any other kind shows all five at their frames from load.
    void setDefaultBox(int kind);

    QGroupBox* box(SummaryBox which) const;
    ElidedLabel* valueField(const QString& labelKey) const;
    // The value field's whole text; empty for an unknown key.
    QString valueText(const QString& labelKey) const;
    // The boxes' frames at load, as rectangle texts "{{x, y}, {w, h}}" under
    // "boxprint", "boximage", "boxconvert", "boxmeasure", "boxverify".
    const QVariantMap& boxFrames() const { return boxDicts_; }

    QSize sizeHint() const override;

private:
    QRect frameAtLoad(SummaryBox which) const;

    QHash<int, QGroupBox*> boxes_;
    QHash<QString, ElidedLabel*> values_;
    QVariantMap boxDicts_;
    QSize arranged_;
};

// "{{x, y}, {w, h}}" and back; an unreadable text gives an empty rectangle.
QString rectString(const QRect& rect);
QRect rectFromString(const QString& text);

} // namespace orv::tasksummary
