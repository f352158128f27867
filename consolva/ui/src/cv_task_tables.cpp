/*
 * Turns task maps into table cells for the history list and the favourites list. Each model hands
 * its column table to RowTableModel and answers cell() by column and role. The history model also
 * remembers the loaded paper type and marks the tasks that used it.
 */
#include "consolva_ui/cv_task_tables.h"

#include "consolva_ui/cv_view_support.h"
#include "tsm_task_row.h"

#include <cstdint>

namespace orv::consolva {
namespace {

// The order must agree with the column constants that cell() switches on, or a heading would stand
// over another column's values. The first column has no title key and shows an icon instead of
// text.
constexpr TableColumn kHistoryColumns[] = {
    {"loadpaper", nullptr, 20, "kT_PaperTypeId"},
    {"papertype", "WID136", 160, "kT_PaperTypeStr"},
    {"paperwidth", "WID337", 140, "kT_RollWidthStr"},
    {"status", "WID339", 80, "kT_TestResult"},
    {"startingtime", "WID344", 130, "kT_TaskStartDate"},
    {"spendingtime", "WID345", 100, "kT_SpendingTime"},
    {"taskname", "WID220", 100, "kT_TaskName"},
};

constexpr TableColumn kFavoriteColumns[] = {
    {"taskname", "WID220", 260, "kT_TaskName"},
};

} // namespace

HistoryTableModel::HistoryTableModel(QObject* parent)
    : RowTableModel(kHistoryColumns, int(std::size(kHistoryColumns)), parent) {}

void HistoryTableModel::setLoadedPaperType(int type) {
    // An unchanged type causes no update; a new one refreshes just the marker column.
    if (type != loaded_) {
        loaded_ = type;
        columnChanged(kLoadPaperColumn);
    }
}

// Columns that answer more than the display role are handled first. The rest share the role check
// below, so a new column with an icon or tooltip belongs in the first switch.
QVariant HistoryTableModel::cell(const QVariantMap& task, int column, int role) const {
    switch (column) {
    case kLoadPaperColumn: {
        const QString key = QStringLiteral("kT_PaperTypeId");
        // Both ids are cut to 16 bits, so 65535 in the task matches a loaded type of -1. The
        // contains() test matters because a missing id would read as 0 and match a loaded type of
        // 0.
        const bool current =
            task.contains(key) && uint16_t(task.value(key).toUInt()) == uint16_t(loaded_);
        if (role == Qt::DecorationRole && current) {
            return currentPaperIcon();
        }
        if (role == kCurrentPaperRole && current) {
            return true;
        }
        return {};
    }
    case kStatusColumn:
        if (role == Qt::ToolTipRole) {
            return tasksummary::failedRunMark(task, role);
        }
        return role == Qt::DisplayRole ? tasksummary::runResultText(
                                             task.value(QStringLiteral("kT_TestResult")), "WID004")
                                       : QVariant();
    default:
        break;
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (column) {
    case kPaperTypeColumn:
        return task.value(QStringLiteral("kT_PaperTypeStr")).toString();
    case kPaperWidthColumn:
        return task.value(QStringLiteral("kT_RollWidthStr")).toString();
    case kStartingTimeColumn:
        return tasksummary::runDateText(task);
    case kSpendingTimeColumn:
        return task.value(QStringLiteral("kT_SpendingTime")).toString();
    case kTaskNameColumn:
        return task.value(QStringLiteral("kT_TaskName")).toString();
    default:
        return {};
    }
}

FavoriteTableModel::FavoriteTableModel(QObject* parent)
    : RowTableModel(kFavoriteColumns, int(std::size(kFavoriteColumns)), parent) {}

// The column is ignored because the table has just one.
QVariant FavoriteTableModel::cell(const QVariantMap& task, int, int role) const {
    return role == Qt::DisplayRole ? tasksummary::taskNameText(task) : QVariant();
}

} // namespace orv::consolva
