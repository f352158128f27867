// How a stored task reads in a row of a task table, shared by the console's
// history and favourite tables and the wizard's task selection tables: the
// task's name, the date of a history run, the word for how a run ended and
// the mark of a run that failed.
//
// Every text is the localised text of a "WID" key (ac_localized.h), looked
// up when the cell is drawn.
#pragma once

#include "tsm_task_summary.h"

#include <QString>
#include <QVariant>

namespace orv::tasksummary {

// The task's kT_TaskName; a stored task without a name reads "WID170".
QString taskNameText(const TaskDict& task);

// The date a history row shows: a merged row's kT_ManyStartDates (it stands
// for several runs), else the start date as the result date string (medium
// date, then hour and minute). Empty for a start date that is missing or
// unreadable rather than a made-up one.
QString runDateText(const TaskDict& task);

// How a run ended (its kT_TestResult): 0 "WID342", 1 "WID343", 2 "WID008",
// any other value the text of `otherKey` (the tables differ there).
QString runResultText(const QVariant& result, const char* otherKey);

// How a history row marks a run that failed, under `role`: a warning sign
// (Qt::DecorationRole) and why it failed (Qt::ToolTipRole, failureText).
// Nothing under other roles, for any other run, and for a merged row, which
// stands for several runs and has no one outcome.
QVariant failedRunMark(const TaskDict& task, int role);

} // namespace orv::tasksummary
