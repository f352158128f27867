// The words a stored task's settings read as, wherever a program shows or
// writes them: the detail outline, the summary boxes and the history's CSV
// export. One table per task key; where a place words a value differently
// (the export's paper cut 2 is "WID098", the outline's "WID112") the table
// holds that place's words beside the common ones.
//
// Every text is the localised text of a "WID" key (ac_localized.h), looked
// up when the value is read.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace orv::tasksummary {

// Where a value is read.
enum class ValueUse {
    Outline,    // the task detail outline's lines
    SummaryBox, // the task selection's summary boxes
    CsvExport,  // the fields of a history CSV export
};

// The text `value`, stored under `key`, reads as in `use`. Numbers are read
// with QVariant::toInt(): a caller that reads a stored 16-bit number narrows
// it first. A key with no word table reads as the value as stored.
QString taskValueText(const QString& key, const QVariant& value, ValueUse use);

// The texts of "WID286" (kT_ResultApplyLab YES), "WID287" (kT_ResultApplyXyz
// YES) and "WID288" (kT_ResultApplySpectro YES), in this order, joined with
// "/"; empty when none is set.
QString resultKindsText(const QVariantMap& task);

// The key of the drying time `use` shows: kT_FanTime for fan drying,
// kT_NaturalTime for natural drying. A task without kT_UseDryFan counts as
// fan drying in the outline and as natural drying in the export.
QString dryingTimeKey(const QVariantMap& task, ValueUse use);

// The last path component of `path`, trailing slashes ignored; "/" stays "/".
QString lastPathComponent(const QString& path);

} // namespace orv::tasksummary
