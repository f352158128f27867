/*
 * Turns a stored task's raw values into what a table cell shows, one function per kind of cell.
 * The functions keep no state and look texts up at each call, so a view can ask again whenever it
 * draws. A merged row is recognised by the presence of kT_ManyStartDates, which takes precedence
 * over the values of a single run.
 */
#include "tsm_task_row.h"

#include "ac_localized.h"
#include "ac_string_utils.h"
#include "ts_run_outcome.h"

#include <QApplication>
#include <QDateTime>
#include <QStyle>

namespace orv::tasksummary {
namespace {

const QString kName = QStringLiteral("kT_TaskName");
const QString kStart = QStringLiteral("kT_TaskStartDate");
const QString kMany = QStringLiteral("kT_ManyStartDates");

} // namespace

QString taskNameText(const TaskDict& task) {
    const QString name = task.value(kName).toString();
    // A missing key and an empty name are treated alike.
    return name.isEmpty() ? app::localizedString(QStringLiteral("WID170")) : name;
}

QString runDateText(const TaskDict& task) {
    if (task.contains(kMany)) {
        return task.value(kMany).toString();
    }
    const QDateTime start = task.value(kStart).toDateTime();
    return start.isValid() ? app::ResultDateString(start) : QString();
}

QString runResultText(const QVariant& result, const char* otherKey) {
    switch (result.toInt()) {
    case taskstore::kTestDone:
        return app::localizedString(QStringLiteral("WID342"));
    case taskstore::kTestFailed:
        return app::localizedString(QStringLiteral("WID343"));
    case taskstore::kTestStopped:
        return app::localizedString(QStringLiteral("WID008"));
    default:
        // Covers every other code, so the caller decides how an unlisted result reads.
        return app::localizedString(QLatin1String(otherKey));
    }
}

QVariant failedRunMark(const TaskDict& task, int role) {
    if (task.contains(kMany) || !isFailedRun(task)) {
        return {};
    }
    if (role == Qt::DecorationRole) {
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    }
    if (role == Qt::ToolTipRole) {
        return failureText(task);
    }
    // An invalid QVariant tells a Qt view that there is nothing for this role, so a model can pass
    // the result on directly.
    return {};
}

} // namespace orv::tasksummary
